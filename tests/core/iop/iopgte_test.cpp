// The IOP geometry coprocessor: the data-register write and read rules, the
// projection of RTPS with its divide and screen clamps, NCLIP's sign, the
// average-Z saturation, MVMVA's selectors and overflow flags, the lighting
// and depth-cue commands on small exact inputs, and the interpreter's COP2
// path (moves, LWC2/SWC2, an unknown command).

#include "support/ConsoleCapture.h"
#include "support/IopTestMachine.h"
#include "support/R3000Assembler.h"

#include "iop/IopGte.h"

#include <cstring>
#include <string>

namespace
{
	using namespace IopTest;

	constexpr uint32_t Cop2 = 0x4A000000;
	constexpr uint32_t Sf = 1u << 19;
	constexpr uint32_t Lm = 1u << 10;

	uint32_t& d(unsigned n) { return iopRegs.cp2d[n]; }
	uint32_t& c(unsigned n) { return iopRegs.cp2c[n]; }
	uint32_t& flag() { return c(IopGte_Flag); }
	uint32_t pair(int32_t lowHalf, int32_t highHalf) { return (uint32_t(lowHalf) & 0xFFFF) | (uint32_t(highHalf) << 16); }
	int32_t mac(unsigned k) { return int32_t(d(IopGte_Mac0 + k)); }
	int32_t ir(unsigned k) { return int32_t(d(IopGte_Ir0 + k)); }

	void run(void (*command)(), uint32_t fields = 0)
	{
		iopRegs.code = Cop2 | fields;
		command();
	}

	// A 3x3 matrix of 16-bit elements at control register `base`, row by row.
	void setMatrix(unsigned base, const int32_t (&m)[9])
	{
		for (unsigned w = 0; w < 5; ++w)
			c(base + w) = pair(m[2 * w], w < 4 ? m[2 * w + 1] : 0);
	}
	const int32_t Identity[9] = {0x1000, 0, 0, 0, 0x1000, 0, 0, 0, 0x1000};

	void setVertex(unsigned n, int32_t x, int32_t y, int32_t z)
	{
		d(2 * n) = pair(x, y);
		d(2 * n + 1) = uint32_t(z) & 0xFFFF;
	}
	void setTriple(unsigned base, int32_t a, int32_t b, int32_t cc)
	{
		c(base) = uint32_t(a);
		c(base + 1) = uint32_t(b);
		c(base + 2) = uint32_t(cc);
	}

	class IopGteTest : public IopMachine
	{
	protected:
		void SetUp() override
		{
			IopMachine::SetUp();
			std::memset(iopRegs.cp2d, 0, sizeof(iopRegs.cp2d));
			std::memset(iopRegs.cp2c, 0, sizeof(iopRegs.cp2c));
		}
	};
} // namespace

TEST_F(IopGteTest, DataRegisterWriteRules)
{
	struct Case
	{
		unsigned reg;
		uint32_t value;
		unsigned readReg;
		uint32_t want;
	} cases[] = {
		{9, 0x00018000, 9, 0xFFFF8000}, // IR sign-extends the low half
		{8, 0x12347FFF, 8, 0x00007FFF},
		{11, 0x0000FFFF, 11, 0xFFFFFFFF},
		{16, 0x00018000, 16, 0x00008000}, // SZ zero-extends
		{19, 0xFFFFFFFF, 19, 0x0000FFFF},
		{28, 0x00007FFF, 9, 0xF80}, // IRGB unpacks 5:5:5 into IR1-IR3
		{28, 0x00007FFF, 10, 0xF80},
		{28, 0x00007FFF, 11, 0xF80},
		{28, 0x00000421, 11, 0x080},
		{30, 0x00000000, 31, 32}, // LZCR counts leading bits equal to the sign
		{30, 0xFFFFFFFF, 31, 32},
		{30, 0x00010000, 31, 15},
		{30, 0x80000000, 31, 1},
		{30, 0x00000001, 31, 31},
		{30, 0xFFFF0000, 31, 16},
		{30, 0x40000000, 31, 1},
		{31, 0x12345678, 31, 0x12345678}, // LZCR and ORGB store as is
		{7, 0xFFFFFFFF, 7, 0xFFFFFFFF},
	};
	for (const Case& t : cases)
	{
		iopGteWriteData(t.reg, t.value);
		EXPECT_EQ(d(t.readReg), t.want) << "write " << std::hex << t.value << " to " << std::dec << t.reg << ", read " << t.readReg;
	}

	// SXYP pushes the screen FIFO.
	for (uint32_t v : {0x11u, 0x22u, 0x33u, 0x44u})
		iopGteWriteData(IopGte_Sxyp, v);
	EXPECT_EQ(d(12), 0x22u);
	EXPECT_EQ(d(13), 0x33u);
	EXPECT_EQ(d(14), 0x44u);
	EXPECT_EQ(d(15), 0x44u);
}

TEST_F(IopGteTest, OrgbPacksTheIrRegistersOnRead)
{
	struct
	{
		uint32_t ir1, ir2, ir3, orgb;
	} cases[] = {
		{0xF80, 0x100, 0x7F, 0x1Fu | (0x02u << 5) | (0x00u << 10)},
		{0x1000, 0x7FFF, 0xFFF, 0x1Fu | (0x1Fu << 5) | (0x1Fu << 10)},        // full brightness and above saturate
		{0xFFFFFFFF, 0xFFFF8000, 0x80, 0x00u | (0x00u << 5) | (0x01u << 10)}, // negatives pack as 0
	};
	for (const auto& c : cases)
	{
		d(9) = c.ir1;
		d(10) = c.ir2;
		d(11) = c.ir3;
		d(IopGte_Orgb) = 0xDEAD;
		EXPECT_EQ(iopGteReadData(IopGte_Orgb), c.orgb) << std::hex << c.ir1 << " " << c.ir2 << " " << c.ir3;
	}
	EXPECT_EQ(iopGteReadData(11), 0x80u) << "other registers read as stored";
}

// RTPS with an identity rotation: the divide factor q shows in MAC0 (DQA 1, DQB 0).
TEST_F(IopGteTest, RtpsDivideAndScreenClamps)
{
	struct Case
	{
		const char* what;
		int32_t x, y, tz;
		uint32_t h;
		uint32_t q;
		int32_t sx2, sy2;
		uint32_t flags;
	} cases[] = {
		{"H 0x100 over SZ3 0x100", 0x20, -0x10, 0x100, 0x100, 0x10000, 0x20, -0x10, 0},
		{"SZ3 0 divides to the limit", 0, 0, 0, 0x100, 0x20000, 0, 0, (1u << 17) | (1u << 31)},
		{"a quotient of 0x100000 is too large", 0, 0, 0x10, 0x100, 0x20000, 0, 0, (1u << 17) | (1u << 31)},
		{"SX2 0x500 and SY2 -0x500 clamp", 0x500, -0x500, 0x100, 0x100, 0x10000, 0x3FF, -0x400, (1u << 14) | (1u << 13) | (1u << 31)},
		{"a negative SZ3 clamps to 0", 0, 0, -5, 0x100, 0x20000, 0, 0, (1u << 18) | (1u << 17) | (1u << 31)},
		{"IR1 x q past 2^31", 0x7FFF, 0, 0x80, 0x100, 0x20000, 0x3FF, 0, (1u << 16) | (1u << 14) | (1u << 31)},
	};
	for (const Case& t : cases)
	{
		SCOPED_TRACE(t.what);
		setMatrix(IopGte_Rt, Identity);
		setTriple(IopGte_Tr, 0, 0, t.tz);
		c(IopGte_H) = t.h;
		c(IopGte_Dqa) = 1;
		c(IopGte_Dqb) = 0;
		setVertex(0, t.x, t.y, 0);
		d(12) = 0x111;
		d(13) = 0x222;
		d(14) = 0x333;
		flag() = 0xFFFFFFFF;
		run(iopGteRTPS, Sf);
		EXPECT_EQ(d(IopGte_Mac0), t.q);
		EXPECT_EQ(d(14), pair(t.sx2, t.sy2));
		EXPECT_EQ(d(15), d(14));
		EXPECT_EQ(d(12), 0x222u) << "the screen FIFO moves on";
		EXPECT_EQ(d(13), 0x333u);
		EXPECT_EQ(flag(), t.flags);
	}
}

TEST_F(IopGteTest, RtpsTransformsAndClampsIr)
{
	const int32_t rot[9] = {0x1000, 0x1000, 0, 0, 0x1000, 0, 0, 0, 0x2000};
	setMatrix(IopGte_Rt, rot);
	setTriple(IopGte_Tr, 0x10, 0x7FFF, 0x20000);
	c(IopGte_H) = 0x200;
	c(IopGte_Dqa) = uint32_t(-0x100) & 0xFFFF;
	c(IopGte_Dqb) = 0x20000000;
	setVertex(0, 0x7000, 2, 0x100);
	d(17) = 0x10;
	d(18) = 0x20;
	d(19) = 0x30;
	run(iopGteRTPS);
	EXPECT_EQ(mac(1), 0x7002 + 0x10);
	EXPECT_EQ(mac(2), 2 + 0x7FFF);
	EXPECT_EQ(mac(3), 0x200 + 0x20000);
	EXPECT_EQ(ir(1), 0x7012);
	EXPECT_EQ(ir(2), 0x7FFF) << "IR2 clamps";
	EXPECT_EQ(ir(3), 0x7FFF) << "IR3 clamps";
	EXPECT_EQ(d(16), 0x10u) << "the depth FIFO moves on";
	EXPECT_EQ(d(17), 0x20u);
	EXPECT_EQ(d(18), 0x30u);
	EXPECT_EQ(d(19), 0xFFFFu) << "SZ3 clamps to 0xFFFF";
	// q = 0x2000000 / 0xFFFF = 0x200: SX2 = 0x7012 x 0x200 >> 16, SY2 = 0x7FFF x 0x200 >> 16.
	EXPECT_EQ(d(14), pair(0xE0, 0xFF));
	// MAC0 = -0x100 x 0x200 + 0x20000000.
	EXPECT_EQ(d(IopGte_Mac0), 0x20000000u - 0x20000u);
	EXPECT_EQ(d(IopGte_Ir0), 0xFFFFu) << "IR0 clamps";
	EXPECT_EQ(flag(), (1u << 23) | (1u << 22) | (1u << 18) | (1u << 12) | (1u << 31));
}

TEST_F(IopGteTest, NclipSignFollowsTheWinding)
{
	struct Case
	{
		int32_t x0, y0, x1, y1, x2, y2;
		int32_t mac0;
	} cases[] = {
		{0, 0, 0x10, 0, 0, 0x10, 0x100},
		{0, 0, 0, 0x10, 0x10, 0, -0x100},
		{-0x400, -0x400, 0x3FF, -0x400, -0x400, 0x3FF, 0x7FF * 0x7FF},
		{5, 5, 5, 5, 5, 5, 0},
	};
	for (const Case& t : cases)
	{
		d(12) = pair(t.x0, t.y0);
		d(13) = pair(t.x1, t.y1);
		d(14) = pair(t.x2, t.y2);
		flag() = 0xFFFFFFFF;
		run(iopGteNCLIP);
		EXPECT_EQ(mac(0), t.mac0);
		EXPECT_EQ(flag(), 0u) << "cleared, without a summary";
	}
}

TEST_F(IopGteTest, AverageZSaturates)
{
	struct Case
	{
		void (*command)();
		uint32_t sz[4];
		int32_t factor;
		uint32_t mac0, otz, flags;
	} cases[] = {
		{iopGteAVSZ3, {0x7777, 0xFFFF, 0xFFFF, 0xFFFF}, 0x1000, 0x2FFFD, 0xFFFF, 0x80040000},
		{iopGteAVSZ3, {0, 0x100, 0x200, 0x300}, 0x555, 0x1FF, 0x1FF, 0},
		{iopGteAVSZ4, {0x100, 0x100, 0x100, 0x100}, 0x400, 0x100, 0x100, 0},
		{iopGteAVSZ4, {0x100, 0x100, 0x100, 0x100}, -0x400, uint32_t(-0x100), 0, 0x80040000},
		{iopGteAVSZ4, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0x1000, 0x3FFFC, 0xFFFF, 0x80040000},
	};
	for (const Case& t : cases)
	{
		for (unsigned n = 0; n < 4; ++n)
			d(16 + n) = t.sz[n];
		c(IopGte_Zsf3) = c(IopGte_Zsf4) = uint32_t(t.factor) & 0xFFFF;
		d(IopGte_Otz) = 0xABCD0000;
		run(t.command);
		EXPECT_EQ(d(IopGte_Mac0), t.mac0);
		EXPECT_EQ(d(IopGte_Otz), 0xABCD0000 | t.otz);
		EXPECT_EQ(flag(), t.flags);
	}
}

TEST_F(IopGteTest, MvmvaSelectors)
{
	const int32_t rot[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
	const int32_t light[9] = {0x1000, 0, 0, 0, 0x2000, 0, 0, 0, -0x1000};
	const int32_t colourM[9] = {0, 0, 0x1000, 0, 0x1000, 0, 0x1000, 0, 0};
	setMatrix(IopGte_Rt, rot);
	setMatrix(IopGte_Llm, light);
	setMatrix(IopGte_Lcm, colourM);
	setTriple(IopGte_Tr, 100, 200, 300);
	setTriple(IopGte_Bk, -1, -2, -3);
	setTriple(IopGte_Fc, 0x7000, 0x10, 0x20);
	setVertex(0, 1, 1, 1);
	setVertex(1, 0x10, 0x20, 0x30);
	setVertex(2, -0x100, 0, 0x100);

	auto mvmva = [](unsigned mx, unsigned v, unsigned cv, uint32_t extra) {
		run(iopGteMVMVA, 0x12 | (mx << 17) | (v << 15) | (cv << 13) | extra);
	};

	// The zero matrix leaves the translation (or 0 without one).
	const int32_t trans[4][3] = {{100, 200, 300}, {-1, -2, -3}, {0x7000, 0x10, 0x20}, {0, 0, 0}};
	for (unsigned cv = 0; cv < 4; ++cv)
	{
		mvmva(3, 1, cv, Sf);
		for (unsigned k = 1; k <= 3; ++k)
			EXPECT_EQ(mac(k), trans[cv][k - 1]) << "cv " << cv << " lane " << k;
	}

	mvmva(0, 0, 0, 0); // RT x (1, 1, 1) + TR
	EXPECT_EQ(mac(1), 6 + 100);
	EXPECT_EQ(mac(2), 15 + 200);
	EXPECT_EQ(mac(3), 24 + 300);
	EXPECT_EQ(flag(), 0u);

	mvmva(1, 1, 3, Sf); // LLM x V1 >> 12
	EXPECT_EQ(mac(1), 0x10);
	EXPECT_EQ(mac(2), 0x40);
	EXPECT_EQ(mac(3), -0x30);
	EXPECT_EQ(ir(3), -0x30);

	mvmva(1, 1, 3, Sf | Lm); // the same, IR clamped unsigned
	EXPECT_EQ(ir(3), 0);
	EXPECT_EQ(flag(), (1u << 22)) << "lane-3 IR clamp only: no summary bit";

	d(9) = 0x20;
	d(10) = 0xFFFFFFF0; // -0x10
	d(11) = 0x12340001; // only the low half counts: 1
	mvmva(2, 3, 1, Sf); // LCM x IR + BK
	EXPECT_EQ(mac(1), 1 - 1);
	EXPECT_EQ(mac(2), -0x10 - 2);
	EXPECT_EQ(mac(3), 0x20 - 3);

	// The translation add leaves the 32-bit range: lane 1 above, lane 2 below.
	const int32_t big[9] = {0x7FFF, 0, 0, -0x8000, 0, 0, 0, 0, 0};
	setMatrix(IopGte_Rt, big);
	setTriple(IopGte_Tr, 0x7FFFFFFF, int32_t(0x80000000), 0);
	setVertex(0, 0x7FFF, 0x7FFF, 0x7FFF);
	mvmva(0, 0, 0, 0);
	EXPECT_EQ(flag() & 0x3F000000, (1u << 26) | (1u << 28) | (1u << 24)) << "and the lane-1 IR clamp" << std::hex << flag();
	EXPECT_EQ(mac(1), int32_t(0x3FFF0001u + 0x7FFFFFFFu)) << "the low 32 bits";
	EXPECT_NE(flag() & (1u << 31), 0u);
}

// Identity light matrices and no background: the light colour of a vertex is
// the vertex itself.
TEST_F(IopGteTest, LightingCommands)
{
	auto setup = [] {
		setMatrix(IopGte_Llm, Identity);
		setMatrix(IopGte_Lcm, Identity);
		setTriple(IopGte_Bk, 0, 0, 0);
		setTriple(IopGte_Fc, 0, 0, 0);
		setVertex(0, 0x800, 0x400, 0x200);
		setVertex(1, 0x100, 0x200, 0x300);
		setVertex(2, 0x1000, 0x1000, 0x1000);
		d(IopGte_Rgb) = 0x7F808080;
		d(IopGte_Ir0) = 0;
		d(20) = 0xA;
		d(21) = 0xB;
		d(22) = 0xC;
	};

	setup();
	run(iopGteNCS);
	EXPECT_EQ(mac(1), 0x800);
	EXPECT_EQ(mac(3), 0x200);
	EXPECT_EQ(ir(2), 0x400);
	EXPECT_EQ(d(20), 0xBu);
	EXPECT_EQ(d(21), 0xCu);
	EXPECT_EQ(d(22), 0x7F204080u) << "pushed with CODE";

	setup();
	run(iopGteNCCS);
	EXPECT_EQ(mac(1), 0x400);
	EXPECT_EQ(mac(2), 0x200);
	EXPECT_EQ(mac(3), 0x100);
	EXPECT_EQ(d(22), 0x7F102040u);

	setup();
	run(iopGteNCDS); // IR0 0: no depth cue, the NCCS colour
	EXPECT_EQ(mac(1), 0x400);
	EXPECT_EQ(d(22), 0x7F102040u);
	setup();
	d(IopGte_Ir0) = 0x1000; // full depth cue towards FC 0
	run(iopGteNCDS);
	EXPECT_EQ(mac(1), 0);
	EXPECT_EQ(d(22), 0x7F000000u);

	setup();
	run(iopGteNCT);
	EXPECT_EQ(d(20), 0x7F204080u);
	EXPECT_EQ(d(21), 0x7F302010u);
	EXPECT_EQ(d(22), 0x7FFFFFFFu) << "0x100 clamps to 255";
	EXPECT_EQ(mac(1), 0x1000) << "MAC from V2";
	EXPECT_EQ(flag(), 0x00380000u) << "colour clamps, no summary";

	setup();
	run(iopGteNCDT);
	EXPECT_EQ(d(20), 0x7F102040u);
	EXPECT_EQ(d(21), 0x7F181008u);
	EXPECT_EQ(d(22), 0x7F808080u);
	EXPECT_EQ(mac(3), 0x800);

	// A negative light vector clamps to 0 with the IR flags and the summary.
	setup();
	setVertex(0, -1, -0x1000, -0x8000);
	run(iopGteNCS);
	EXPECT_EQ(mac(1), 0);
	EXPECT_EQ(flag(), 0x81C00000u);
}

TEST_F(IopGteTest, ColourArithmeticCommands)
{
	setTriple(IopGte_Fc, 0x1000, 0x1000, 0x1000);
	d(IopGte_Rgb) = 0x01302010;
	d(IopGte_Ir0) = 0x800;

	run(iopGteDPCS); // halfway from col x 16 to FC
	EXPECT_EQ(mac(1), 0x880);
	EXPECT_EQ(mac(2), 0x900);
	EXPECT_EQ(mac(3), 0x980);
	EXPECT_EQ(d(22), 0x01989088u);

	d(9) = 0x100;
	d(10) = 0x200;
	d(11) = 0x300;
	run(iopGteINTPL); // the same from IR
	EXPECT_EQ(mac(1), 0x880);
	EXPECT_EQ(mac(3), 0x980);
	EXPECT_EQ(d(21), 0x01989088u) << "the FIFO moved";

	d(9) = 0x10;
	d(10) = 0xFFFFFFE0;
	d(11) = 0x1000;
	run(iopGteSQR);
	EXPECT_EQ(mac(1), 0x100);
	EXPECT_EQ(mac(2), 0x400);
	EXPECT_EQ(mac(3), 0x1000000);
	EXPECT_EQ(ir(3), 0x7FFF);
	EXPECT_EQ(flag(), 1u << 22);
	d(9) = 0x10;
	d(10) = 0xFFFFFFE0;
	d(11) = 0x1000;
	run(iopGteSQR, Sf);
	EXPECT_EQ(mac(1), 0);
	EXPECT_EQ(mac(3), 0x1000);

	const int32_t diag[9] = {0x1000, 0, 0, 0, 0x2000, 0, 0, 0, 0x3000};
	setMatrix(IopGte_Rt, diag);
	d(9) = 1;
	d(10) = 2;
	d(11) = 3;
	run(iopGteOP, Sf); // (D2 IR3 - D3 IR2, D3 IR1 - D1 IR3, D1 IR2 - D2 IR1) >> 12
	EXPECT_EQ(mac(1), 0);
	EXPECT_EQ(mac(2), 0);
	EXPECT_EQ(mac(3), 0);
	d(9) = 5;
	d(10) = 0;
	d(11) = 0;
	run(iopGteOP);
	EXPECT_EQ(mac(1), 0);
	EXPECT_EQ(mac(2), 0x3000 * 5);
	EXPECT_EQ(ir(2), 0x7FFF);
	EXPECT_EQ(mac(3), -0x2000 * 5);
	EXPECT_EQ(ir(3), -0x8000);

	// CC: LCM identity, BK 0: (col x IR) >> 8, pushed >> 12.
	setMatrix(IopGte_Lcm, Identity);
	setTriple(IopGte_Bk, 0, 0, 0);
	d(IopGte_Rgb) = 0x00FF8040;
	d(9) = 0x1000;
	d(10) = 0x1000;
	d(11) = 0x1000;
	run(iopGteCC);
	EXPECT_EQ(mac(1), 0x400);
	EXPECT_EQ(mac(2), 0x800);
	EXPECT_EQ(mac(3), 0xFF0);
	EXPECT_EQ(d(22), 0x00FF8040u);

	// CDP: u = LCM x IR (no shift), e = col x u, plus IR0 x clamp(FC - e).
	setTriple(IopGte_Fc, 0x2000, 0, 0);
	d(IopGte_Rgb) = 0x00000001;
	d(9) = 0x10;
	d(10) = 0;
	d(11) = 0;
	d(IopGte_Ir0) = 2;
	run(iopGteCDP);
	EXPECT_EQ(mac(1), 0x10000 + 2 * -0x8000) << "FC - e = -0xE000 clamps to -0x8000";
	EXPECT_NE(flag() & (1u << 24), 0u);

	// DCPL: s = clamp(FC - (col x IR >> 12)) x IR0 + col x IR.
	setTriple(IopGte_Fc, 0x100, 0x100, 0x100);
	d(IopGte_Rgb) = 0x00101010;
	d(9) = 0x1000;
	d(10) = 0x1000;
	d(11) = 0x1000;
	d(IopGte_Ir0) = 0;
	run(iopGteDCPL);
	EXPECT_EQ(mac(1), 0x10000 >> 8);
	EXPECT_EQ(d(22), 0x00101010u);
}

TEST_F(IopGteTest, DpctUsesTheOldFifo)
{
	setTriple(IopGte_Fc, 0, 0, 0);
	d(IopGte_Rgb) = 0x42000000;
	d(IopGte_Ir0) = 0x800; // halfway to black
	d(20) = 0x00102040;
	d(21) = 0x00FF8000;
	d(22) = 0x00020406;
	run(iopGteDPCT);
	EXPECT_EQ(d(20), 0x42081020u);
	EXPECT_EQ(d(21), 0x427F4000u);
	EXPECT_EQ(d(22), 0x42010203u);
	EXPECT_EQ(mac(1), 0x30);
	EXPECT_EQ(mac(3), 0x10);
}

// MTC2, MFC2, CTC2, CFC2, LWC2 and SWC2 through the interpreter, and an
// unknown command that only logs.
TEST_F(IopGteTest, InterpreterCop2Path)
{
	if (!HaveR3000Assembler())
		GTEST_SKIP() << MipsAs << " is not installed";
	const std::vector<uint32_t> words = AssembleR3000(
		" li $8, 0x00018000\n mtc2 $8, $9\n mfc2 $10, $9\n mfc2 $0, $29\n"
		" li $8, 0x7FFF\n mtc2 $8, $28\n mfc2 $11, $29\n"
		" li $8, 0x12345\n ctc2 $8, $31\n cfc2 $12, $31\n"
		" lwc2 $16, 0x100($0)\n swc2 $29, 0x104($0)\n"
		" c2 0x30\n"
		" lui $13, 0x1234\n"
		"1: b 1b\n nop\n",
		0x1000);
	ASSERT_FALSE(words.empty());
	for (size_t i = 0; i < words.size(); ++i)
		setRam32(0x1000 + 4 * i, words[i]);
	setRam32(0x100, 0xFFFF1234);
	iopRegs.pc = 0x1000;
	KvTest::ConsoleCapture console;
	iopCpu->ExecuteBlock(8 * 16);
	EXPECT_EQ(iopRegs.gpr[10], 0xFFFF8000u);
	EXPECT_EQ(iopRegs.gpr[11], 0x7FFFu);
	EXPECT_EQ(iopRegs.gpr[12], 0x12345u);
	EXPECT_EQ(d(16), 0x1234u) << "LWC2 follows the SZ rule";
	EXPECT_EQ(ram32(0x104), 0x7FFFu) << "SWC2 of ORGB packs it first";
	EXPECT_EQ(iopRegs.gpr[13], 0x12340000u) << "execution went on after the unknown command";
	EXPECT_EQ(console.count(L"psx: Unimplemented op 4a000030"), 1);
	EXPECT_EQ(c(IopGte_Flag), 0x12345u) << "the unknown command changed no register";
}
