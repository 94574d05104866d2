// guestrun [--bios] ROM [--elf FILE] [--disc FILE] [--cycles N] [--seconds S] [--until TEXT] [--regs] [--ee=interp|rec] [--iop=interp|rec] [--vu0=interp|zaveder|supervu] [--vu1=interp|zaveder|supervu] [--vu1-thread] [--profile]
//          [--save-state FILE --save-at N] [--load-state FILE] [--cheats DIR] [--gamedb FILE]
//          [--debugger] [--break EXPR [--if COND]]... [--memcheck START,END,KIND,ACTION]... [--resume N]
//
// Boots ROM as the boot ROM (a BIOS image, identified from its ROM
// directory; --bios ROM says the same), with FILE as the ELF the fast boot
// launches when --elf names one, runs the machine on the core thread "EE Core"
// (the EE interpreter, and the IOP inside its event tests on its interpreter
// or its recompiler) and prints on stdout the lines the guest writes to the EE
// console and the IOP console; diagnostics go to stderr, with long runs of
// repeated lines folded. --vu1-thread runs VU1 on its own thread. --profile
// runs the sampling profiler over the core thread: every 5 ms it samples
// where the thread runs, and after every 501 samples it writes the share of
// each recompiler's code and host module to stderr. --disc
// inserts a disc image, read through the disc source layer; without --elf the
// fast boot then launches the disc's boot ELF. Exit 0: a printed line equalled TEXT. Exit 2: N EE
// cycles (default 1,000,000,000) or S seconds (default 60) passed first.
// Exit 1: bad arguments or a host-side failure. --ee=rec runs the EE on its
// recompiler (the bounds are then checked at every vsync and at the cycle bound). --vu0=zaveder and
// --vu1=zaveder run the micro programs of VU0 and VU1 on zavedER,
// --vu0=supervu and --vu1=supervu on SuperVU (VU1 then stays on the core
// thread: --vu1-thread is refused with it). --save-state
// writes a zipped savestate to FILE once N EE cycles have run (with the
// recompiler: at the first event test from there) and goes on; the file is complete before
// guestrun ends. --load-state starts from the savestate in FILE (saved with
// the same ROM) instead of the reset machine; --cycles counts from there.
// --cheats DIR loads the cheat files of the running game (the --elf ELF,
// else the disc's boot program) from DIR and enables cheats; --gamedb FILE
// applies that game's entry of the game database FILE (its fixes, clamping
// and rounding modes and patches).
// --debugger turns the debugger on for the run (a ".sym" file beside the
// --disc image loads, the boot scans the ELF for functions). --break stops
// the EE before the instruction at EXPR (a debugger expression: registers,
// labels); --if after it stops there only while COND evaluates to non-zero
// (one that does not compile is reported once and never stops).
// --memcheck watches [START, END) (END above START) for reads (r), writes (w) or both (rw)
// and on a hit stops (break), prints "Hit load/store breakpoint @0x..."
// (log) or both. At a stop "debugger stop at PC" goes to stderr; while
// --resume N allows, the run passes that stop and goes on, else exit 3.

#include "GuestConsole.h"
#include "GuestMachine.h"

#include "debugger/Breakpoints.h"
#include "debugger/DebugInterface.h"
#include "ee/R5900.h"
#include "ee/R5900Exceptions.h"

#include "Utilities/Exceptions.h"

#include <wx/init.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
	// A disc boot (100 to 150 million cycles) fits in with room for the game's start.
	constexpr uint64_t DefaultCycles = 1000000000;
	constexpr uint32_t DefaultSeconds = 60;

	struct BreakOption
	{
		std::string address;
		std::string condition; // empty: none
	};

	struct MemcheckOption
	{
		std::string start, end; // debugger expressions
		uint32_t cond = 0;
		uint32_t result = 0;
	};

	// "START,END,KIND,ACTION": KIND r, w or rw; ACTION break, log or both.
	bool parseMemcheck(const char* text, MemcheckOption& out)
	{
		std::vector<std::string> fields;
		std::string field;
		for (const char* p = text;; ++p)
		{
			if (*p == ',' || *p == 0)
			{
				fields.push_back(field);
				field.clear();
				if (*p == 0)
					break;
			}
			else
				field += *p;
		}
		if (fields.size() != 4 || fields[0].empty() || fields[1].empty())
			return false;
		out.start = fields[0];
		out.end = fields[1];
		out.cond = fields[2] == "r" ? MEMCHECK_READ : fields[2] == "w" ? MEMCHECK_WRITE
			: fields[2] == "rw"                                        ? MEMCHECK_READWRITE
																	   : 0;
		out.result = fields[3] == "break" ? MEMCHECK_BREAK : fields[3] == "log" ? MEMCHECK_LOG
			: fields[3] == "both"                                               ? MEMCHECK_BOTH
																				: 0;
		return out.cond != 0 && out.result != 0;
	}

	struct Options
	{
		std::string rom;
		uint64_t cycles = DefaultCycles;
		uint32_t seconds = DefaultSeconds;
		std::string until;
		bool regs = false;
		wxString saveState;  // empty: no save
		uint64_t saveAt = 0; // EE cycles before the save
		wxString loadState;  // empty: start from the reset
		GuestMachineOptions machine;
		std::vector<BreakOption> breaks;
		std::vector<MemcheckOption> memchecks;
		uint64_t resumes = 0;
	};

	int usage(const char* why)
	{
		std::fprintf(stderr, "guestrun: %s\nusage: guestrun [--bios] ROM [--elf FILE] [--disc FILE] [--cycles N] [--seconds S] [--until TEXT] [--regs] [--ee=interp|rec] [--iop=interp|rec] [--vu0=interp|zaveder|supervu] [--vu1=interp|zaveder|supervu] [--vu1-thread] [--profile] [--save-state FILE --save-at N] [--load-state FILE] [--cheats DIR] [--gamedb FILE] [--debugger] [--break EXPR [--if COND]] [--memcheck START,END,KIND,ACTION] [--resume N]\n", why);
		return 1;
	}

	bool parseCycles(const char* text, uint64_t& out)
	{
		if (!text || !*text || *text == '-')
			return false;
		char* end = nullptr;
		errno = 0;
		const unsigned long long v = std::strtoull(text, &end, 0);
		if (errno != 0 || *end != 0 || v == 0)
			return false;
		out = v;
		return true;
	}

	bool parseVuEngine(const char* name, GuestVuEngine& out)
	{
		if (std::strcmp(name, "interp") == 0)
			out = GuestVuEngine::Interpreter;
		else if (std::strcmp(name, "zaveder") == 0)
			out = GuestVuEngine::ZavedEr;
		else if (std::strcmp(name, "supervu") == 0)
			out = GuestVuEngine::SuperVu;
		else
			return false;
		return true;
	}

	// Returns 0 when the arguments are good, else the exit code.
	int parse(int argc, char** argv, Options& opt)
	{
		// The options that name a file or a folder.
		const struct
		{
			const char* option;
			wxString* target;
			const char* missing;
		} pathOptions[] = {
			{"--elf", &opt.machine.elf, "--elf needs a file"},
			{"--disc", &opt.machine.disc, "--disc needs a disc image"},
			{"--cheats", &opt.machine.cheats, "--cheats needs a folder"},
			{"--gamedb", &opt.machine.gameDb, "--gamedb needs a file"},
			{"--save-state", &opt.saveState, "--save-state needs a file"},
			{"--load-state", &opt.loadState, "--load-state needs a file"},
		};
		for (int i = 1; i < argc; ++i)
		{
			const char* arg = argv[i];
			bool takenAsPath = false;
			for (const auto& path : pathOptions)
			{
				if (std::strcmp(arg, path.option) != 0)
					continue;
				if (++i >= argc || !*argv[i])
					return usage(path.missing);
				*path.target = wxString(argv[i], *wxConvFileName);
				takenAsPath = true;
				break;
			}
			if (takenAsPath)
				continue;
			if (std::strcmp(arg, "--cycles") == 0)
			{
				if (++i >= argc || !parseCycles(argv[i], opt.cycles))
					return usage("--cycles needs a positive number");
			}
			else if (std::strcmp(arg, "--seconds") == 0)
			{
				uint64_t seconds = 0;
				if (++i >= argc || !parseCycles(argv[i], seconds) || seconds > 0xFFFFFFFFu)
					return usage("--seconds needs a positive number");
				opt.seconds = uint32_t(seconds);
			}
			else if (std::strcmp(arg, "--until") == 0)
			{
				if (++i >= argc || !*argv[i])
					return usage("--until needs a text");
				opt.until = argv[i];
			}
			else if (std::strcmp(arg, "--regs") == 0)
				opt.regs = true;
			else if (std::strcmp(arg, "--ee=interp") == 0)
				opt.machine.eeRecompiler = false;
			else if (std::strcmp(arg, "--ee=rec") == 0)
				opt.machine.eeRecompiler = true;
			else if (std::strncmp(arg, "--ee=", 5) == 0)
				return usage("--ee= takes interp or rec");
			else if (std::strcmp(arg, "--iop=interp") == 0)
				opt.machine.iopRecompiler = false;
			else if (std::strcmp(arg, "--iop=rec") == 0)
				opt.machine.iopRecompiler = true;
			else if (std::strncmp(arg, "--iop=", 6) == 0)
				return usage("--iop= takes interp or rec");
			else if (std::strncmp(arg, "--vu0=", 6) == 0)
			{
				if (!parseVuEngine(arg + 6, opt.machine.vu0))
					return usage("--vu0= takes interp, zaveder or supervu");
			}
			else if (std::strncmp(arg, "--vu1=", 6) == 0)
			{
				if (!parseVuEngine(arg + 6, opt.machine.vu1))
					return usage("--vu1= takes interp, zaveder or supervu");
			}
			else if (std::strcmp(arg, "--vu1-thread") == 0)
				opt.machine.vu1Thread = true;
			else if (std::strcmp(arg, "--profile") == 0)
				opt.machine.profile = true;
			else if (std::strcmp(arg, "--bios") == 0)
			{
				if (++i >= argc || !*argv[i])
					return usage("--bios needs a file");
				if (!opt.rom.empty())
					return usage("only one ROM image");
				opt.rom = argv[i];
			}
			else if (std::strcmp(arg, "--save-at") == 0)
			{
				if (++i >= argc || !parseCycles(argv[i], opt.saveAt))
					return usage("--save-at needs a positive number of EE cycles");
			}
			else if (std::strcmp(arg, "--debugger") == 0)
				opt.machine.debugger = true;
			else if (std::strcmp(arg, "--break") == 0)
			{
				if (++i >= argc || !*argv[i])
					return usage("--break needs an address expression");
				opt.breaks.push_back({argv[i], std::string()});
			}
			else if (std::strcmp(arg, "--if") == 0)
			{
				if (++i >= argc || !*argv[i])
					return usage("--if needs a condition expression");
				if (opt.breaks.empty() || !opt.breaks.back().condition.empty())
					return usage("--if follows a --break");
				opt.breaks.back().condition = argv[i];
			}
			else if (std::strcmp(arg, "--memcheck") == 0)
			{
				MemcheckOption check;
				if (++i >= argc || !parseMemcheck(argv[i], check))
					return usage("--memcheck takes START,END,KIND,ACTION (KIND r, w or rw; ACTION break, log or both)");
				opt.memchecks.push_back(check);
			}
			else if (std::strcmp(arg, "--resume") == 0)
			{
				if (++i >= argc || !parseCycles(argv[i], opt.resumes))
					return usage("--resume needs a positive number");
			}
			else if (arg[0] == '-' && arg[1] == '-')
				return usage((std::string("unknown option ") + arg).c_str());
			else if (opt.rom.empty())
				opt.rom = arg;
			else
				return usage("only one ROM image");
		}
		if (opt.rom.empty())
			return usage("no ROM image given");
		if (opt.saveState.IsEmpty() != (opt.saveAt == 0))
			return usage("--save-state and --save-at go together");
		if (opt.machine.vu1Thread && opt.machine.vu1 == GuestVuEngine::SuperVu)
			return usage("--vu1-thread runs VU1 on the interpreter or zavedER, not on SuperVU");
		return 0;
	}

	const char* const GprNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
		"t3", "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1",
		"gp", "sp", "fp", "ra"};

	void printRegisters()
	{
		for (unsigned i = 0; i < 32; ++i)
		{
			const EeReg128& r = cpuRegs.GPR[i];
			std::printf("%-4s %016" PRIx64 "%016" PRIx64 "\n", GprNames[i], r.UD[1], r.UD[0]);
		}
		std::printf("pc   %08" PRIx32 "\n", cpuRegs.pc);
	}

	// A debugger expression for the EE as a 32-bit address; throws with its error.
	uint32_t evaluateAddress(const std::string& text)
	{
		PostfixExpression postfix;
		uint64_t value = 0;
		if (!eeDebug.CompileExpression(text.c_str(), postfix) || !eeDebug.EvaluateExpression(postfix, value))
			throw Exception::RuntimeError().SetDiagnosticMessage(
				wxString::FromUTF8(("\"" + text + "\": " + ExpressionLastError()).c_str()));
		return uint32_t(value);
	}

	// After the machine's reset, so that the labels of a loaded symbol file resolve.
	void installBreakpoints(const Options& opt)
	{
		for (const BreakOption& option : opt.breaks)
		{
			const uint32_t address = evaluateAddress(option.address);
			BreakpointList::AddBreakpoint(address);
			if (option.condition.empty())
				continue;
			BreakpointCondition condition;
			condition.debug = &eeDebug;
			if (option.condition.size() >= sizeof(condition.expressionString))
				throw Exception::RuntimeError().SetDiagnosticMessage(L"--if: the condition is longer than 127 characters");
			// A condition that does not compile never stops, as one that fails to
			// evaluate: its partial output is dropped, and an empty expression
			// never evaluates.
			if (!eeDebug.CompileExpression(option.condition.c_str(), condition.expression))
			{
				std::fprintf(stderr, "guestrun: --if \"%s\" does not compile (%s): the breakpoint never stops\n",
					option.condition.c_str(), ExpressionLastError());
				condition.expression.clear();
			}
			std::strcpy(condition.expressionString, option.condition.c_str());
			BreakpointList::SetBreakpointCondition(address, condition);
		}
		for (const MemcheckOption& option : opt.memchecks)
		{
			const uint32_t start = evaluateAddress(option.start), end = evaluateAddress(option.end);
			// Compared as the checks compare: folded (an END at or below START never fires).
			if (BreakpointList::NormalizeAddress(end) <= BreakpointList::NormalizeAddress(start))
				throw Exception::RuntimeError().SetDiagnosticMessage(wxString::FromUTF8(
					("--memcheck " + option.start + "," + option.end + ": END must lie above START (the range is [START, END))").c_str()));
			BreakpointList::AddMemCheck(start, end, option.cond, option.result);
		}
	}

	int run(const Options& opt)
	{
		GuestConsole::Install();
		GuestConsole::SetUntilLine(opt.until);

		GuestMachine machine;
		machine.Reset(wxString(opt.rom.c_str(), *wxConvFileName), opt.machine);

		if (!opt.loadState.IsEmpty())
			machine.LoadState(opt.loadState);
		installBreakpoints(opt);
		const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
		const auto secondsLeft = [&] {
			const uint64_t spent = uint64_t(std::chrono::duration_cast<std::chrono::seconds>(
				std::chrono::steady_clock::now() - started)
												.count());
			return spent < opt.seconds ? uint32_t(opt.seconds - spent) : 0u;
		};

		const bool wantUntil = !opt.until.empty();
		const auto stop = [wantUntil] { return wantUntil && GuestConsole::UntilLineSeen(); };
		uint64_t resumesLeft = opt.resumes;
		// One run of the machine, resumed past debugger stops while resumes remain;
		// the budgets hold for all of its parts together.
		const auto runWithStops = [&](uint64_t cycles, uint32_t seconds) {
			for (;;)
			{
				const GuestMachine::RunEnd leg = machine.Run(cycles, seconds, stop);
				if (leg != GuestMachine::RunEnd::DebuggerStop)
					return leg;
				GuestConsole::Flush();
				std::fprintf(stderr, "debugger stop at %08X\n", cpuRegs.pc);
				if (resumesLeft == 0)
					return leg;
				--resumesLeft;
				const uint64_t spent = machine.LastRunCycles();
				if (spent >= cycles)
					return GuestMachine::RunEnd::CyclesPassed;
				cycles -= spent;
				seconds = secondsLeft();
				if (seconds == 0)
					return GuestMachine::RunEnd::TimePassed;
				BreakpointList::SkipNextHitAt(cpuRegs.pc);
				breakpointTriggered = false;
			}
		};
		GuestMachine::RunEnd end = GuestMachine::RunEnd::CyclesPassed;
		uint64_t remaining = opt.cycles;
		bool saved = false;
		if (opt.saveAt != 0 && opt.saveAt < opt.cycles)
		{
			end = runWithStops(opt.saveAt, opt.seconds);
			saved = end == GuestMachine::RunEnd::CyclesPassed;
			if (saved)
				machine.SaveState(opt.saveState);
			remaining = saved ? remaining - opt.saveAt : 0;
		}
		if (opt.saveAt != 0 && !saved)
			std::fprintf(stderr, "guestrun: the run ends before --save-at; no savestate is written\n");
		if (remaining != 0)
		{
			// --seconds bounds both runs together.
			const uint32_t seconds = secondsLeft();
			end = seconds != 0 ? runWithStops(remaining, seconds) : GuestMachine::RunEnd::TimePassed;
		}
		machine.FinishSaves();
		GuestConsole::FlushPartialLines();
		GuestConsole::Flush();
		std::fflush(stdout);
		if (opt.regs)
			printRegisters();
		if (end == GuestMachine::RunEnd::Stopped)
			return 0;
		if (end == GuestMachine::RunEnd::DebuggerStop)
			return 3;
		const char* const awaited = wantUntil ? " before the awaited line" : "";
		if (end == GuestMachine::RunEnd::TimePassed)
			std::fprintf(stderr, "guestrun: %" PRIu32 " seconds passed%s\n", opt.seconds, awaited);
		else
			std::fprintf(stderr, "guestrun: %" PRIu64 " EE cycles passed%s\n", opt.cycles, awaited);
		return 2;
	}
} // namespace

int main(int argc, char** argv)
{
	// A write past the file-size limit fails with EFBIG, which the saves
	// report, instead of ending the program.
	std::signal(SIGXFSZ, SIG_IGN);
	// File names are bytes: UTF-8 where they are valid, any other byte kept
	// through the round trip to the file system, so every existing file can be named.
	static wxMBConvUTF8 fileNameBytes(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
	wxConvFileName = &fileNameBytes;

	Options opt;
	if (const int bad = parse(argc, argv, opt))
		return bad;

	wxInitializer wx;
	if (!wx.IsOk())
	{
		std::fprintf(stderr, "guestrun: wxWidgets could not be initialised\n");
		return 1;
	}

	try
	{
		return run(opt);
	}
	catch (const BaseR5900Exception& e)
	{
		GuestConsole::Flush();
		std::fprintf(stderr, "guestrun: EE fault: %s\n", (const char*)e.FormatEePc().ToUTF8());
	}
	catch (const Exception::BaseException& e)
	{
		GuestConsole::Flush();
		std::fprintf(stderr, "guestrun: %s\n", (const char*)e.FormatDiagnosticMessage().ToUTF8());
	}
	catch (const std::exception& e)
	{
		GuestConsole::Flush();
		std::fprintf(stderr, "guestrun: %s\n", e.what());
	}
	if (cpuRegs.pc)
		std::fprintf(stderr, "guestrun: EE pc %08x\n", cpuRegs.pc);
	return 1;
}
