#pragma once

// The short-lived thread that deflates a downloaded savestate into its zip
// archive while the VM runs on, then puts the archive in place of the
// destination file. Only one writes at a time: each holds
// CompressToDiskMutex from its start to its clean-up, and a load takes it too.

#include "Utilities/StreamHelpers.h"
#include "Utilities/Threading.h"
#include "Utilities/kvThread.h"

#include <memory>
#include <wx/string.h>
#include <utility>
#include <wx/wfstream.h>

class ArchiveEntryList;

extern Threading::Mutex CompressToDiskMutex;

class BaseCompressThread : public Threading::kvThread
{
public:
	~BaseCompressThread() override;

	// Both are taken over: the thread holds the list and owns the writer from here on.
	void SetSource(std::shared_ptr<ArchiveEntryList> entries);
	void SetOutStream(std::unique_ptr<OutputStreamWriter> writer);
	// The archive is written to the temporary file; it becomes this one at the end.
	void SetFinishedPath(const wxString& path);
	// The destination's previous file moves to ".backup" once the archive is
	// complete; slot is named in the log line.
	void SetBackupOfSlot(int slot);

protected:
	explicit BaseCompressThread(const wxString& name);

	void OnStart() override;
	void ExecuteTaskInThread() override;
	void OnCleanupInThread() override;

	std::unique_ptr<OutputStreamWriter> m_gzfp; // over the zip stream
	std::shared_ptr<ArchiveEntryList> m_src_list;
	bool m_PendingSaveFlag = false;
	wxString m_final_filename;
	int m_backupSlot = -1;
	bool m_completed = false; // the archive reached its final name
};

class SavestateCompressThread : public BaseCompressThread
{
public:
	SavestateCompressThread();
	~SavestateCompressThread() override;

protected:
	void ExecuteTaskInThread() override;
	void OnCleanupInThread() override;

	Threading::ScopedLock m_lock_Compress; // on CompressToDiskMutex while the thread runs
};

// The archive's temporary file while it is written.
wxString SavestateTempFilename(const wxString& finalPath);

// The archive's file: a new file at the path (a link or leftover file at
// the name is removed, never followed); every write goes out whole or
// fails, and the first failure keeps the system's reason, which the save
// reports.
class SavestateFileOutputStream : public wxFileOutputStream
{
public:
	explicit SavestateFileOutputStream(const wxString& path);
	// errno of the failed creation or of the first failed write; 0 when none failed.
	int FailureErrno() const { return m_errno; }

protected:
	size_t OnSysWrite(const void* buffer, size_t size) override;

private:
	// The descriptor and the errno of its creation.
	SavestateFileOutputStream(std::pair<int, int> created);

	int m_errno = 0;
};

// A save replaces only a regular file (or a name not yet taken): renaming
// the archive over a device or a folder would destroy it. Throws
// Exception::CannotCreateStream with the reason otherwise.
void CheckSavestateDestination(const wxString& finalPath);

// The system's text for errno value err ("No space left on device").
wxString SavestateSystemReason(int err);
