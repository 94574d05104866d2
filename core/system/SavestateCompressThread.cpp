/*
 * Writes a savestate's memory blocks into a zip archive on a worker thread, then moves it over the
 * final file. The source list, the writer and the final path have to be set before the thread
 * starts. The archive grows under a temporary name; once it is closed, the old file may become a
 * backup and the new one takes its place. A failed step throws, and the cleanup step then deletes
 * the temporary file and shows the error. SavestateCompressThread adds a global lock, so that its
 * archives are written one at a time, and has itself deleted at the end.
 */
#include "system/SavestateCompressThread.h"

#include "system/AppSaveStateServices.h"
#include "system/SavestateDeflate.h"
#include "system/ZippedSaveState.h"

#include "Utilities/Console.h"
#include "Utilities/HostFiles.h"
#include "Utilities/StringHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/datetime.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

Threading::Mutex CompressToDiskMutex;

namespace
{
	// The errno of the archive file's last failed call; errno when the file records none.
	int ArchiveFileErrno(wxZipOutputStream* zip, int fallback)
	{
		// The zip layer may have changed errno since the failed call, so the file's own record
		// wins.
		if (auto* file = dynamic_cast<SavestateFileOutputStream*>(zip->GetFilterOutputStream()))
			if (file->FailureErrno() != 0)
				return file->FailureErrno();
		return fallback;
	}

	// A failed step of writing the archive, with the system's reason for it.
	[[noreturn]] void ThrowSaveFailure(const wxString& path, const wxString& what, int err)
	{
		const wxString reason = err ? SavestateSystemReason(err) : wxString(L"unknown reason");
		throw Exception::BadStream(path)
			.SetDiagnosticMessage(what + L" (" + reason + L")")
			.SetUserMessage(GetTranslatedString(L"The savestate was not saved: ") + reason);
	}
} // namespace

namespace
{
	std::pair<int, int> CreateSavestateFile(const wxString& path)
	{
		// errno is taken at once, before the stream's constructors can change it.
		const int fd = HostFiles::CreateExclusive(std::string(path.fn_str()));
		return {fd, fd < 0 ? errno : 0};
	}
} // namespace

SavestateFileOutputStream::SavestateFileOutputStream(const wxString& path)
	: SavestateFileOutputStream(CreateSavestateFile(path))
{
}

// The base class needs the descriptor before m_errno exists, so both results arrive as a pair.
SavestateFileOutputStream::SavestateFileOutputStream(std::pair<int, int> created)
	: wxFileOutputStream(created.first)
	, m_errno(created.second)
{
}

size_t SavestateFileOutputStream::OnSysWrite(const void* buffer, size_t size)
{
	const char* const bytes = static_cast<const char*>(buffer);
	size_t done = 0;
	// A short write goes on from where it stopped: 4096 of 10000 bytes written leaves 5904 for the
	// next round. EINTR is retried, and a return of 0 counts as EIO so the loop cannot spin. The
	// first error sticks in m_errno, and later calls write nothing.
	while (done < size && m_errno == 0)
	{
		const ssize_t n = ::write(GetFile()->fd(), bytes + done, size - done);
		if (n > 0)
			done += size_t(n);
		else if (n < 0 && errno != EINTR)
			m_errno = errno;
		else if (n == 0)
			m_errno = EIO;
	}
	if (m_errno != 0)
		m_lasterror = wxSTREAM_WRITE_ERROR;
	return done;
}

wxString SavestateTempFilename(const wxString& finalPath)
{
	// Kept beside the final file, so the closing move stays within one folder.
	return finalPath + L".tmp";
}

wxString SavestateSystemReason(int err)
{
	return wxString::FromUTF8(std::strerror(err));
}

void CheckSavestateDestination(const wxString& finalPath)
{
	// stat follows links, so a link to a regular file passes, as does a name that does not exist
	// yet.
	struct stat st;
	if (::stat(finalPath.fn_str(), &st) != 0 || S_ISREG(st.st_mode))
		return;
	const wxString why = S_ISDIR(st.st_mode) ? wxString(L"it is a folder") : wxString(L"it is not a regular file");
	throw Exception::CannotCreateStream(finalPath)
		.SetDiagnosticMessage(L"The savestate destination exists and " + why + L"; it is left as it is.")
		.SetUserMessage(GetTranslatedString(L"The savestate was not saved: its destination exists and is not a regular file."));
}

// --------------------------------------------------------------------------------------
//  BaseCompressThread
// --------------------------------------------------------------------------------------
BaseCompressThread::BaseCompressThread(const wxString& name)
	: kvThread(name)
{
}

BaseCompressThread::~BaseCompressThread()
{
	try
	{
		Cancel(true);
	}
	catch (const Exception::BaseException& ex)
	{
		Console.Error(L"Unhandled BaseException in %s (ignored!):", L"BaseCompressThread::~BaseCompressThread");
		Console.Error(ex.FormatDiagnosticMessage());
	}
	// Done here and not in the cleanup step, so the registration made in OnStart also ends when
	// the thread did not get to run.
	if (m_PendingSaveFlag)
		AppClearPendingSave();
}

void BaseCompressThread::SetSource(std::shared_ptr<ArchiveEntryList> entries)
{
	m_src_list = std::move(entries);
}

void BaseCompressThread::SetOutStream(std::unique_ptr<OutputStreamWriter> writer)
{
	m_gzfp = std::move(writer);
}

void BaseCompressThread::SetFinishedPath(const wxString& path)
{
	m_final_filename = path;
}

void BaseCompressThread::SetBackupOfSlot(int slot)
{
	m_backupSlot = slot;
}

void BaseCompressThread::OnStart()
{
	// Registered before the thread exists: an exit that waits for pending
	// saves cannot slip in between the start and the thread's first step.
	if (!m_PendingSaveFlag)
	{
		AppStartPendingSave();
		m_PendingSaveFlag = true;
	}
	kvThread::OnStart();
}

void BaseCompressThread::ExecuteTaskInThread()
{
	Threading::Sleep(3);

	wxLogNull noLog;
	// The cast relies on the writer given to SetOutStream wrapping a zip stream.
	wxZipOutputStream* zip = static_cast<wxZipOutputStream*>(m_gzfp->GetWxStream());
	const wxString tmp = SavestateTempFilename(m_final_filename);
	for (size_t i = 0; i < m_src_list->GetLength(); ++i)
	{
		const ArchiveEntry& entry = (*m_src_list)[i];
		if (entry.m_datasize == 0)
			continue;
		const DeflatedZipEntry deflated(entry.m_filename, m_src_list->GetPtr(entry.m_dataidx), entry.m_datasize);
		// Cleared so that an older errno cannot be shown as the reason for this failure.
		errno = 0;
		if (!deflated.CopyTo(*zip, wxDateTime::Now()))
			ThrowSaveFailure(tmp, L"Cannot write the entry " + entry.m_filename, ArchiveFileErrno(zip, errno));
		Threading::Sleep(2);
	}
	errno = 0;
	// Closing writes the zip's central directory, without which readers cannot find the entries.
	if (!zip->Close())
		ThrowSaveFailure(tmp, L"Cannot finish the archive.", ArchiveFileErrno(zip, errno));
	m_gzfp->Close(); // the file is complete and closed before it moves

	// The previous file leaves its name only now that the new archive is whole.
	if (m_backupSlot >= 0 && wxFileExists(m_final_filename))
	{
		Console.Indent().WriteLn(ConsoleColor::BoldGreen, L"Backing up existing state in slot %d.", m_backupSlot);
		// Replaces an older backup. If the move fails, the exception leaves the final name alone
		// and the new archive is dropped.
		if (!wxRenameFile(m_final_filename, m_final_filename + L".backup", true))
			throw Exception::BadStream(m_final_filename)
				.SetDiagnosticMessage(L"Failed to move the previous savestate to its backup name.")
				.SetUserMessage(GetTranslatedString(L"The savestate was not saved: the previous savestate could not be kept as its backup."));
	}
	// The destination may have changed while the archive was written.
	CheckSavestateDestination(m_final_filename);
	errno = 0;
	if (!wxRenameFile(tmp, m_final_filename, true))
	{
		const int err = errno;
		throw Exception::BadStream(m_final_filename)
			.SetDiagnosticMessage(L"Failed to move or copy the temporary archive to the destination filename." +
				(err ? L" (" + SavestateSystemReason(err) + L")" : wxString()))
			.SetUserMessage(GetTranslatedString(L"The savestate was not properly saved. The temporary file was created successfully but could not be moved to its final resting place."));
	}
	// Set after the last step that can fail; until then the cleanup step treats the save as
	// unfinished.
	m_completed = true;
	Console.WriteLn(L"(gzipThread) Data saved to disk without error.");
}

void BaseCompressThread::OnCleanupInThread()
{
	// The writer goes first, so that the archive file is no longer held open by it when it is
	// removed below.
	m_gzfp.reset();
	m_src_list.reset();
	if (!m_completed)
	{
		// A save that did not finish leaves no half archive behind.
		wxLogNull noLog;
		const wxString tmp = SavestateTempFilename(m_final_filename);
		if (wxFileExists(tmp))
			wxRemoveFile(tmp);
		if (HasPendingException())
		{
			try
			{
				RethrowException();
			}
			catch (const Exception::BaseException& ex)
			{
				Console.Error(ex.FormatDiagnosticMessage());
				AppShowAlert(ex.FormatDisplayMessage(), L"Savestate");
			}
		}
	}
	kvThread::OnCleanupInThread();
}

// --------------------------------------------------------------------------------------
//  SavestateCompressThread
// --------------------------------------------------------------------------------------
SavestateCompressThread::SavestateCompressThread()
	: BaseCompressThread(L"Savestate Compressor")
{
}

SavestateCompressThread::~SavestateCompressThread()
{
	try
	{
		// The thread must stop while this part of the object still exists, because it calls the
		// overrides below. The base destructor cancels again.
		Cancel(true);
	}
	catch (const Exception::BaseException&)
	{
	}
}

void SavestateCompressThread::ExecuteTaskInThread()
{
	// Taken here rather than in the start-up step: Start waits for that step
	// only a few seconds, and a save queued behind another waits longer.
	m_lock_Compress.AssignAndLock(CompressToDiskMutex);
	BaseCompressThread::ExecuteTaskInThread();
}

void SavestateCompressThread::OnCleanupInThread()
{
	// The temporary file is dealt with under the lock, before the next save can begin. Deletion is
	// requested last, since the object may go away from then on.
	BaseCompressThread::OnCleanupInThread();
	m_lock_Compress.Release();
	AppDeleteThreadLater(this);
}
