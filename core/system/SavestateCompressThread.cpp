#include "system/SavestateCompressThread.h"

#include "system/AppSaveStateServices.h"
#include "system/ZippedSaveState.h"

#include "Utilities/Console.h"
#include "Utilities/StringHelpers.h"

#include <algorithm>
#include <wx/datetime.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/zipstrm.h>

Threading::Mutex CompressToDiskMutex;

namespace
{
	constexpr uint32_t CompressPieceBytes = 0x64000;
} // namespace

wxString SavestateTempFilename(const wxString& finalPath)
{
	return finalPath + L".tmp";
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
	wxZipOutputStream* zip = static_cast<wxZipOutputStream*>(m_gzfp->GetWxStream());
	const wxString tmp = SavestateTempFilename(m_final_filename);
	for (size_t i = 0; i < m_src_list->GetLength(); ++i)
	{
		const ArchiveEntry& entry = (*m_src_list)[i];
		if (entry.m_datasize == 0)
			continue;
		if (!zip->PutNextEntry(new wxZipEntry(entry.m_filename, wxDateTime::Now())))
			throw Exception::BadStream(tmp).SetDiagnosticMessage(L"Cannot add the entry " + entry.m_filename);
		for (uint32_t done = 0; done < entry.m_datasize;)
		{
			const uint32_t piece = std::min(CompressPieceBytes, entry.m_datasize - done);
			m_gzfp->Write(m_src_list->GetPtr(entry.m_dataidx + done), piece);
			done += piece;
			Threading::Sleep(2);
		}
		zip->CloseEntry();
	}
	if (!zip->Close())
		throw Exception::BadStream(tmp).SetDiagnosticMessage(L"Cannot finish the archive.");
	m_gzfp->Close(); // the file is complete and closed before it moves

	// The previous file leaves its name only now that the new archive is whole.
	if (m_backupSlot >= 0 && wxFileExists(m_final_filename))
	{
		Console.Indent().WriteLn(ConsoleColor::BoldGreen, L"Backing up existing state in slot %d.", m_backupSlot);
		if (!wxRenameFile(m_final_filename, m_final_filename + L".backup", true))
			throw Exception::BadStream(m_final_filename)
				.SetDiagnosticMessage(L"Failed to move the previous savestate to its backup name.")
				.SetUserMessage(GetTranslatedString(L"The savestate was not saved: the previous savestate could not be kept as its backup."));
	}
	if (!wxRenameFile(tmp, m_final_filename, true))
		throw Exception::BadStream(m_final_filename)
			.SetDiagnosticMessage(L"Failed to move or copy the temporary archive to the destination filename.")
			.SetUserMessage(GetTranslatedString(L"The savestate was not properly saved. The temporary file was created successfully but could not be moved to its final resting place."));
	m_completed = true;
	Console.WriteLn(L"(gzipThread) Data saved to disk without error.");
}

void BaseCompressThread::OnCleanupInThread()
{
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
				ShowAlertBox(ex.FormatDisplayMessage(), L"Savestate");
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
	BaseCompressThread::OnCleanupInThread();
	m_lock_Compress.Release();
	AppDeleteThreadLater(this);
}
