/*
 * Runs the program in a child process, follows it through its output pipes and its X windows, and
 * gathers what happened in a KolvoRunResult. RunKolvo prepares the argument and environment
 * strings before it forks; the parent then waits for the first window or line, types the keys,
 * waits for the second, makes the exit request and waits for the end, with SIGKILL as the last
 * resort. The waiting loops keep draining the pipes through one ChildOutput, so a talkative child
 * does not stall on a full pipe. They also share status and reaped, because waitpid can collect a
 * child only once.
 */
#include "support/gui/RunKolvo.h"

#include "support/TempDir.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

extern char** environ;

namespace KvTest
{
	namespace
	{
		typedef std::chrono::steady_clock Clock;

		int MillisecondsSince(Clock::time_point start)
		{
			return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
		}

		long WindowPid(Display* display, Window window)
		{
			// With True the atom is looked up but not created: None means that no client has used
			// the name yet, so no window can carry the property. The -1 answered then equals no
			// child's pid.
			const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
			if (pidAtom == None)
				return -1;
			Atom type;
			int format;
			unsigned long count, after;
			unsigned char* data = nullptr;
			long pid = -1;
			// Xlib hands format 32 items over as longs, also where a long has 64 bits, so the
			// value is read through an unsigned long and not a 32-bit type.
			if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
					Success &&
				data && count == 1 && format == 32)
				pid = long(*reinterpret_cast<unsigned long*>(data));
			if (data)
				XFree(data);
			return pid;
		}

		int IgnoreXError(Display*, XErrorEvent*) { return 0; }

		// A viewable top-level window of the process with this title (or, with
		// part, a title containing it); its whole title goes to seen. None when
		// there is none.
		Window FindWindow(Display* display, pid_t pid, const std::string& title, bool part, std::string& seen)
		{
			// Other programs' windows may go while they are looked at; Xlib's default
			// handler would end the test for that.
			struct IgnoreXErrors
			{
				// The handler belongs to the whole process, so the destructor puts the former one
				// back on every way out of the function.
				XErrorHandler previous = XSetErrorHandler(&IgnoreXError);
				~IgnoreXErrors() { XSetErrorHandler(previous); }
			} ignoreErrors;
			Window root, parent, *children = nullptr;
			unsigned int count = 0;
			if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
				return None;
			Window found = None;
			// XQueryTree lists the root's direct children from the bottom of the stack up, so the
			// lowest of several matching windows is taken.
			for (unsigned int i = 0; i < count && found == None; ++i)
			{
				XWindowAttributes attributes;
				if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
					continue;
				if (WindowPid(display, children[i]) != pid)
					continue;
				char* name = nullptr;
				if (XFetchName(display, children[i], &name) && name)
				{
					if (part ? std::strstr(name, title.c_str()) != nullptr : title == name)
					{
						found = children[i];
						seen = name;
					}
					XFree(name);
				}
			}
			if (children)
				XFree(children);
			return found;
		}

		// Types "mod+mod+key" chords with the test extension into window, which
		// gets the pointer and the keyboard focus first, as a user's click would.
		void TypeKeys(Display* display, Window window, const std::vector<std::string>& keys)
		{
			struct IgnoreXErrors
			{
				XErrorHandler previous = XSetErrorHandler(&IgnoreXError);
				~IgnoreXErrors() { XSetErrorHandler(previous); }
			} ignoreErrors;
			XWindowAttributes attributes;
			if (XGetWindowAttributes(display, window, &attributes))
			{
				// The middle of the window in root coordinates: an 800 by 600 window whose inner
				// corner lies at (100, 50) gets the pointer at (500, 350). Screen -1 stands for
				// the one the pointer is on.
				int x = 0, y = 0;
				Window child;
				XTranslateCoordinates(display, window, DefaultRootWindow(display), attributes.width / 2, attributes.height / 2,
					&x, &y, &child);
				XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
			}
			XRaiseWindow(display, window);
			XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
			// Errors arrive late, with the server's answers. This brings in those of the raise and
			// the focus change while the handler above still ignores them.
			XSync(display, False);
			usleep(100 * 1000);
			for (const std::string& chord : keys)
			{
				// "alt+s" is cut at the plus into Alt_L and s, pressed in that order and let go as
				// s, Alt_L, so the modifier is held for as long as the key is. A name X does not
				// know is left out and the rest of the chord is still typed.
				std::vector<KeyCode> codes;
				size_t from = 0;
				for (;;)
				{
					const size_t plus = chord.find('+', from);
					std::string name = chord.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
					if (name == "alt")
						name = "Alt_L";
					else if (name == "ctrl")
						name = "Control_L";
					else if (name == "shift")
						name = "Shift_L";
					const KeySym sym = XStringToKeysym(name.c_str());
					if (sym != NoSymbol)
						codes.push_back(XKeysymToKeycode(display, sym));
					if (plus == std::string::npos)
						break;
					from = plus + 1;
				}
				for (KeyCode code : codes)
					XTestFakeKeyEvent(display, code, True, CurrentTime);
				for (auto it = codes.rbegin(); it != codes.rend(); ++it)
					XTestFakeKeyEvent(display, *it, False, CurrentTime);
				XSync(display, False);
				// The menus open and take the keyboard between two chords.
				usleep(250 * 1000);
			}
		}

		// The viewable top-level windows of the process.
		std::vector<Window> WindowsOf(Display* display, pid_t pid)
		{
			struct IgnoreXErrors
			{
				XErrorHandler previous = XSetErrorHandler(&IgnoreXError);
				~IgnoreXErrors() { XSetErrorHandler(previous); }
			} ignoreErrors;
			std::vector<Window> found;
			Window root, parent, *children = nullptr;
			unsigned int count = 0;
			if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
				return found;
			for (unsigned int i = 0; i < count; ++i)
			{
				XWindowAttributes attributes;
				if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
					WindowPid(display, children[i]) == pid)
					found.push_back(children[i]);
			}
			if (children)
				XFree(children);
			return found;
		}

		// What a window manager sends when the user clicks the close box.
		void SendCloseBox(Display* display, Window window)
		{
			XEvent event = {};
			event.xclient.type = ClientMessage;
			event.xclient.window = window;
			event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
			event.xclient.format = 32;
			event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
			event.xclient.data.l[1] = CurrentTime;
			// With an empty event mask the server delivers the event to the client that created
			// the window.
			XSendEvent(display, window, False, NoEventMask, &event);
			XSync(display, False);
		}

		// In the child, before exec: the folders become read-only for it alone.
		bool MakeReadOnly(const std::vector<std::string>& folders)
		{
			if (folders.empty())
				return true;
			// The namespace is the child's own, but its mounts would still propagate to the test's
			// while they are shared; making them private first prevents that.
			if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
				return false;
			// Two steps, because a plain bind mount ignores MS_RDONLY: the first makes the folder
			// a mount point, the second remounts that one read-only.
			for (const std::string& folder : folders)
				if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
					mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
					return false;
			return true;
		}

		// The read ends of the child's stdout and stderr; an end is -1 once closed.
		struct ChildOutput
		{
			int fds[2];
			// Index 0 is stdout and 1 stderr in both arrays. The strings belong to the caller and
			// must outlive this object.
			std::string* texts[2];

			// Reads what the child wrote within waitMs; false once both ends are closed.
			bool Read(int waitMs)
			{
				pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
				if (fds[0] < 0 && fds[1] < 0)
					return false;
				if (poll(polled, 2, waitMs) <= 0)
					return true;
				char buf[4096];
				for (int i = 0; i < 2; ++i)
				{
					if (fds[i] < 0 || !(polled[i].revents & (POLLIN | POLLHUP | POLLERR)))
						continue;
					const ssize_t n = read(fds[i], buf, sizeof(buf));
					if (n > 0)
						texts[i]->append(buf, size_t(n));
					else
					{
						close(fds[i]);
						fds[i] = -1;
					}
				}
				return fds[0] >= 0 || fds[1] >= 0;
			}

			void Close()
			{
				// The descriptors keep their numbers here, so this has to be the last call on the
				// object.
				for (int& fd : fds)
					if (fd >= 0)
						close(fd);
			}
		};

		// "RunWizard" = false (0) in the child's user-mode ini, unless it holds the key.
		void SkipFirstRunWizard(const KolvoRun& run, const std::string& home)
		{
			// The same folder that ChildEnvironment gives the child: .config under home, or the
			// last XDG_CONFIG_HOME in run.env.
			std::string config = home + "/.config";
			for (const auto& v : run.env)
				if (v.first == "XDG_CONFIG_HOME")
					config = v.second;
			const std::string folder = config + "/kolvo";
			const std::string file = folder + "/usermode.ini";
			std::string text;
			if (FILE* in = std::fopen(file.c_str(), "rb"))
			{
				char buf[4096];
				size_t n;
				while ((n = std::fread(buf, 1, sizeof(buf), in)) > 0)
					text.append(buf, n);
				std::fclose(in);
			}
			if (text.find("RunWizard") != std::string::npos)
				return;
			mkdir(config.c_str(), 0755);
			mkdir(folder.c_str(), 0755);
			// Entries outside any group come first in the file.
			if (FILE* out = std::fopen(file.c_str(), "wb"))
			{
				std::fputs(("RunWizard=0\n" + text).c_str(), out);
				std::fclose(out);
			}
		}

		std::vector<std::string> ChildEnvironment(const KolvoRun& run, const std::string& home)
		{
			std::vector<std::pair<std::string, std::string>> overrides = {
				{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}, {"GDK_BACKEND", "x11"}, {"NO_AT_BRIDGE", "1"}};
			// The test's own entries win over the defaults (a HOME of its own, say).
			for (const auto& entry : run.env)
			{
				for (auto it = overrides.begin(); it != overrides.end();)
					it = it->first == entry.first ? overrides.erase(it) : it + 1;
				overrides.push_back(entry);
			}
			// These names are removed from the inherited environment only; the overrides are added
			// after that, so a default such as HOME is set even if unsetEnv names it.
			std::vector<std::string> dropped(run.unsetEnv);
			for (const auto& o : overrides)
				dropped.push_back(o.first);
			std::vector<std::string> env;
			for (char** e = environ; *e; ++e)
			{
				bool replaced = false;
				// The equals sign is part of the comparison: dropping HOME compares the 5
				// characters of "HOME=" and leaves a variable called HOMEPAGE in place.
				for (const std::string& name : dropped)
					replaced |= std::strncmp(*e, (name + "=").c_str(), name.size() + 1) == 0;
				if (!replaced)
					env.push_back(*e);
			}
			for (const auto& o : overrides)
				env.push_back(o.first + "=" + o.second);
			return env;
		}

		std::vector<char*> Pointers(std::vector<std::string>& texts)
		{
			// The pointers lead into texts, which must not change while they are used; the null at
			// the end is what execve stops at.
			std::vector<char*> pointers;
			for (std::string& t : texts)
				pointers.push_back(t.data());
			pointers.push_back(nullptr);
			return pointers;
		}
	} // namespace

	const char* const MainWindowTitlePart = " (git)  ";

	std::string KolvoProgramPath() { return std::string(KV_BUILD_DIR) + "/bin/kolvo"; }

	KolvoRunResult RunKolvo(const KolvoRun& run)
	{
		KolvoRunResult result;
		TempDir freshHome("kv_kolvo_home");
		const std::string home = run.home.empty() ? freshHome.path() : run.home;
		TempDir work("kv_kolvo_work");

		std::vector<std::string> argTexts = {KolvoProgramPath()};
		argTexts.insert(argTexts.end(), run.args.begin(), run.args.end());
		std::vector<std::string> envTexts = ChildEnvironment(run, home);
		if (!run.firstRun)
			SkipFirstRunWizard(run, home);
		// Done before the fork, because building strings allocates memory, which the child must
		// not do before exec.
		std::vector<char*> argv = Pointers(argTexts), envp = Pointers(envTexts);

		// Made read-only in a probe child first: a run that cannot have them does not start.
		if (!run.readOnlyFolders.empty())
		{
			const pid_t probe = fork();
			if (probe == 0)
				_exit(MakeReadOnly(run.readOnlyFolders) ? 0 : 1);
			int probed = 1;
			if (probe < 0 || waitpid(probe, &probed, 0) != probe || !WIFEXITED(probed) || WEXITSTATUS(probed) != 0)
				return result;
		}

		int outPipe[2], errPipe[2];
		// Close-on-exec keeps these descriptors out of the program; the copies dup2 makes as 1 and
		// 2 do not inherit the flag and stay open.
		if (pipe2(outPipe, O_CLOEXEC) != 0)
			return result;
		if (pipe2(errPipe, O_CLOEXEC) != 0)
		{
			close(outPipe[0]);
			close(outPipe[1]);
			return result;
		}
		const pid_t pid = fork();
		if (pid == 0)
		{
			// Only async-signal-safe calls between fork and exec.
			dup2(outPipe[1], 1);
			dup2(errPipe[1], 2);
			if (MakeReadOnly(run.readOnlyFolders) && chdir(work.path().c_str()) == 0)
				execve(argv[0], argv.data(), envp.data());
			// Reached when the mounts, the chdir or the exec failed: the run still counts as
			// started and ends with exit code 127.
			_exit(127);
		}
		// While the parent held a write end, reading would never come to the end of the output.
		close(outPipe[1]);
		close(errPipe[1]);
		if (pid < 0)
		{
			close(outPipe[0]);
			close(errPipe[0]);
			return result;
		}
		result.started = true;
		ChildOutput output{{outPipe[0], errPipe[0]}, {&result.out, &result.err}};

		const bool toWindows = !run.waitForWindow.empty() || !run.thenWaitForWindow.empty() || !run.keys.empty() ||
			run.closeWindows || run.request == ExitRequest::CloseBox || run.request == ExitRequest::ExitCommand;
		Display* display = toWindows ? XOpenDisplay(nullptr) : nullptr;
		int status = 0;
		bool reaped = false;
		// Reads the child's output until seen answers true, the child ends or the time is up.
		auto waitUntil = [&](int timeoutMs, const std::function<bool()>& seen) {
			const Clock::time_point from = Clock::now();
			for (;;)
			{
				// seen is asked before the limits, so it gets one answer even with a timeout of 0,
				// and one more after the child was reaped.
				if (seen())
					return true;
				if (reaped || MillisecondsSince(from) >= timeoutMs)
					return false;
				output.Read(20);
				reaped = waitpid(pid, &status, WNOHANG) == pid;
			}
		};

		auto linesSeen = [&](const std::string& line) {
			const std::string all = result.out + result.err + (run.watchFile.empty() ? std::string() : TempDir::read(run.watchFile));
			size_t count = 0;
			for (size_t at = all.find(line); !line.empty() && at != std::string::npos; at = all.find(line, at + 1))
				++count;
			return count;
		};

		Window shown = None;
		result.appeared = waitUntil(run.waitTimeoutMs, [&] {
			if (run.waitForWindow.empty() && run.waitForLine.empty())
				return true;
			// When the line is found first, shown stays None and the keys go to the main window.
			if (!run.waitForLine.empty() &&
				(result.out.find(run.waitForLine) != std::string::npos || result.err.find(run.waitForLine) != std::string::npos ||
					(!run.watchFile.empty() && TempDir::read(run.watchFile).find(run.waitForLine) != std::string::npos)))
				return true;
			if (display && !run.waitForWindow.empty())
				shown = FindWindow(display, pid, run.waitForWindow, run.windowTitlePart, result.windowTitle);
			return shown != None;
		});
		// Taken before the keys are typed: if the text was there once already, the wait below
		// needs a count of 2.
		const size_t linesBefore = linesSeen(run.thenWaitForLine);
		if (result.appeared && !reaped && !run.keys.empty() && display)
		{
			// After a line, into the main window.
			std::string title;
			if (shown == None)
				shown = FindWindow(display, pid, MainWindowTitlePart, true, title);
			if (shown != None)
				TypeKeys(display, shown, run.keys);
		}
		std::string dialogTitle;
		// Both conditions must hold in the same round, so the window still has to be there when
		// the line has come.
		result.dialogSeen = result.appeared && waitUntil(run.waitTimeoutMs, [&] {
			return (run.thenWaitForWindow.empty() || FindWindow(display, pid, run.thenWaitForWindow, true, dialogTitle) != None) &&
				(run.thenWaitForLine.empty() || linesSeen(run.thenWaitForLine) > linesBefore);
		});
		// Never answered true, so this is a plain delay that keeps reading output and stops early
		// if the child ends.
		waitUntil(run.requestDelayMs, [] { return false; });

		if (!reaped && run.sendSigterm && !run.closeWindows)
		{
			std::string title;
			Window main = None;
			switch (run.request)
			{
				case ExitRequest::Sigterm:
					result.requested = kill(pid, SIGTERM) == 0;
					break;
				case ExitRequest::Sigint:
					result.requested = kill(pid, SIGINT) == 0;
					break;
				case ExitRequest::SigtermThenSigint:
					result.requested = kill(pid, SIGSTOP) == 0 && kill(pid, SIGTERM) == 0 && kill(pid, SIGINT) == 0;
					// Sent even if one of the signals failed, so that the child is not left
					// stopped.
					kill(pid, SIGCONT);
					break;
				case ExitRequest::CloseBox:
				case ExitRequest::ExitCommand:
					main = display ? FindWindow(display, pid, MainWindowTitlePart, true, title) : None;
					if (main != None && run.request == ExitRequest::CloseBox)
						SendCloseBox(display, main);
					else if (main != None)
						TypeKeys(display, main, {"alt+s", "Up", "Return"});
					result.requested = main != None;
					// Without its window the request cannot be made: the run ends as before.
					if (!result.requested)
						kill(pid, SIGTERM);
					break;
			}
		}
		const Clock::time_point stopped = Clock::now();
		while (!reaped && MillisecondsSince(stopped) < run.exitTimeoutMs)
		{
			if (display && run.closeWindows)
				for (Window window : WindowsOf(display, pid))
					SendCloseBox(display, window);
			output.Read(run.closeWindows ? 200 : 50);
			reaped = waitpid(pid, &status, WNOHANG) == pid;
		}
		if (display)
			XCloseDisplay(display);
		result.exited = reaped;
		if (!reaped)
		{
			// SIGKILL cannot be caught, so the blocking wait ends; exited stays false and exitCode
			// is then normally 137 (128 + 9).
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
		}
		// What it wrote last (bounded: a process it started may hold the pipes).
		const Clock::time_point drained = Clock::now();
		while (output.Read(50) && MillisecondsSince(drained) < 2000)
		{
		}
		output.Close();
		// An exit status of 3 gives 3, an end by SIGTERM (15) gives 143.
		result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
																						: -1;
		return result;
	}
} // namespace KvTest
