// Integer forms against GNU as: every register and addressing shape.

#include "EmitterFixture.h"

#include <memory>

using namespace KvTest;

namespace
{
	// Builds lists of cases, each pairing AT&T text with the emitter call that should give the
	// same bytes, and passes them to CheckAgainstGas. The helpers turn an operand size of 1, 2 or
	// 4 bytes into a suffix, a register or a memory operand. AT&T text names the source first
	// while the emitter calls take the destination first, so operands appear in opposite order in
	// the two halves of a case. The emit lambdas run only after the whole list is built, so
	// whatever they use must be captured by value or outlive the loops. The last two tests compare
	// with fixed bytes and need no assembler.
	const char* Suffix(int size)
	{
		return size == 1 ? "b" : size == 2 ? "w"
										   : "l";
	}

	// Returns the base type so that one loop can serve all sizes. A shared pointer can be copied
	// into the std::function and keeps the register alive until the case runs. Sizes other than 1
	// and 2 give a 32-bit register.
	std::shared_ptr<xRegBase> MakeReg(int size, int id)
	{
		switch (size)
		{
			case 1: return std::make_shared<xReg8>(id);
			case 2: return std::make_shared<xReg16>(id);
			default: return std::make_shared<xReg32>(id);
		}
	}

	// The operand size is carried by the object's type, not by the address, so the same shape can
	// be used at every size.
	std::shared_ptr<xMem> MakeMem(int size, const xAddressExpr& e)
	{
		switch (size)
		{
			case 1: return std::make_shared<xMem8>(e);
			case 2: return std::make_shared<xMem16>(e);
			default: return std::make_shared<xMem32>(e);
		}
	}

	const int Sizes[] = {1, 2, 4};

	// Operands are written in the order given, so the source goes in a. An empty b gives a
	// one-operand instruction.
	std::string Att(const std::string& mnemonic, const std::string& a, const std::string& b = "")
	{
		return mnemonic + " " + a + (b.empty() ? "" : ", " + b);
	}

	std::string Imm(int32_t v)
	{
		return "$" + std::to_string(v);
	}
} // namespace

TEST(IntegerForms, MovesMatchGas)
{
	std::vector<OracleCase> cases;
	const auto shapes = AllMemShapes();
	for (int size : Sizes)
	{
		const std::string mov = std::string("mov") + Suffix(size);
		for (int d = 0; d < 8; ++d)
			for (int s = 0; s < 8; ++s)
			{
				// A move of a register onto itself emits nothing, as KnownEncodings shows, while
				// as would encode it.
				if (d == s)
					continue;
				auto dst = MakeReg(size, d), src = MakeReg(size, s);
				cases.push_back({Att(mov, RegName(size, s), RegName(size, d)), [=] { xMovRegRegSized(*dst, *src); }});
			}
		for (int r = 0; r < 8; ++r)
		{
			auto reg = MakeReg(size, r);
			// Zero is left out because it takes a different form, checked just below.
			for (int32_t imm : {1, -1, 0x55, -100})
				cases.push_back({Att(mov, Imm(imm), RegName(size, r)), [=] { xMovRegImm(*reg, imm); }});
			// Loading zero is emitted as xor of the register with itself, 31 C0 for EAX, so the
			// text must say xor. Unlike mov, this changes the flags.
			cases.push_back({Att(std::string("xor") + Suffix(size), RegName(size, r), RegName(size, r)), [=] { xMovRegImm(*reg, 0); }});
		}
		// Register 0 is included because the accumulator has a short form for absolute addresses,
		// A1h instead of 8Bh for a 32-bit load, and the shapes include absolute ones.
		for (const auto& shape : shapes)
			for (int r : {0, 3, 6})
			{
				if (size == 1 && r == 6)
					continue;
				auto reg = MakeReg(size, r);
				auto mem = MakeMem(size, shape.expr);
				cases.push_back({Att(mov, shape.att, RegName(size, r)), [=] { xMovRegInd(*reg, *mem); }});
				cases.push_back({Att(mov, RegName(size, r), shape.att), [=] { xMovIndReg(*mem, *reg); }});
			}
		for (const auto& shape : shapes)
		{
			auto mem = MakeMem(size, shape.expr);
			cases.push_back({Att(mov, Imm(-3), shape.att), [=] { xMovIndImm(*mem, -3); }});
		}
	}
	// Kept out of the size loop because the value fits only a 32-bit operand.
	for (int r = 0; r < 8; ++r)
		cases.push_back({Att("movl", Imm(0x12345678), Reg32Name(r)), [=] { xMovRegImm(xReg32(r), 0x12345678); }});
	CheckAgainstGas(cases);
}

TEST(IntegerForms, ExtendCmovSetccMatchGas)
{
	// The index is the x86 condition number, so both tables must keep the same order: entry 4 is
	// "e" here and xCMOVE below. The same number is passed to xSetccReg.
	static const char* cc[] = {"o", "no", "b", "ae", "e", "ne", "be", "a", "s", "ns", "p", "np", "l", "ge", "le", "g"};
	const xCmovOp* cmov[] = {&xCMOVO, &xCMOVNO, &xCMOVB, &xCMOVAE, &xCMOVE, &xCMOVNE, &xCMOVBE, &xCMOVA,
		&xCMOVS, &xCMOVNS, &xCMOVP, &xCMOVNP, &xCMOVL, &xCMOVGE, &xCMOVLE, &xCMOVG};
	std::vector<OracleCase> cases;
	const auto shapes = AllMemShapes();
	for (int sign = 0; sign < 2; ++sign)
	{
		// A reference to a global object, which is why the lambdas may capture it by reference
		// although they run after the loop.
		const xMovExtendOp& op = sign ? xMOVSX : xMOVZX;
		const std::string m = sign ? "movs" : "movz";
		for (int d = 0; d < 8; ++d)
			for (int s = 0; s < 8; ++s)
			{
				// The suffix names the source size and then the destination size: movzbl widens a
				// byte to 32 bits.
				cases.push_back({Att(m + "bl", Reg8Name(s), Reg32Name(d)), [=, &op] { op.RegReg8(xReg32(d), xReg8(s)); }});
				cases.push_back({Att(m + "bw", Reg8Name(s), Reg16Name(d)), [=, &op] { op.RegReg8(xReg16(d), xReg8(s)); }});
				cases.push_back({Att(m + "wl", Reg16Name(s), Reg32Name(d)), [=, &op] { op.RegReg16(xReg32(d), xReg16(s)); }});
			}
		for (const auto& shape : shapes)
		{
			const xAddressExpr e = shape.expr;
			// The plain xMem carries no operand size: RegInd8 or RegInd16 sets the source width
			// and the register sets the destination width.
			cases.push_back({Att(m + "bl", shape.att, "%edx"), [=, &op] { op.RegInd8(EDX, xMem(e)); }});
			cases.push_back({Att(m + "bw", shape.att, "%si"), [=, &op] { op.RegInd8(xReg16(6), xMem(e)); }});
			cases.push_back({Att(m + "wl", shape.att, "%edi"), [=, &op] { op.RegInd16(EDI, xMem(e)); }});
		}
	}
	for (int c = 0; c < 16; ++c)
	{
		const xCmovOp& op = *cmov[c];
		// The condition changes only the low four bits of the opcode, so source registers 0, 3 and
		// 6 and every seventh shape are enough here.
		for (int d = 0; d < 8; ++d)
			for (int s = 0; s < 8; s += 3)
				cases.push_back({Att(std::string("cmov") + cc[c] + "l", Reg32Name(s), Reg32Name(d)), [=, &op] { op.RegReg(xReg32(d), xReg32(s)); }});
		for (size_t i = 0; i < shapes.size(); i += 7)
		{
			const xAddressExpr e = shapes[i].expr;
			cases.push_back({Att(std::string("cmov") + cc[c] + "l", shapes[i].att, "%ebx"), [=, &op] { op.RegInd(EBX, xMem(e)); }});
		}
		// set takes no size suffix because its operand is always a byte.
		for (int r = 0; r < 8; ++r)
			cases.push_back({std::string("set") + cc[c] + " " + Reg8Name(r), [=] { xSetccReg(c, xReg8(r)); }});
	}
	CheckAgainstGas(cases);
}

TEST(IntegerForms, AluAndTestMatchGas)
{
	// The index is the operation number that x86 encodes in these instructions, from 0 for add to
	// 7 for cmp, so the order is fixed.
	static const char* names[] = {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"};
	std::vector<OracleCase> cases;
	const auto shapes = AllMemShapes();
	for (int op = 0; op < 8; ++op)
		for (int size : Sizes)
		{
			const std::string m = std::string(names[op]) + Suffix(size);
			for (int d = 0; d < 8; ++d)
				for (int s = 0; s < 8; ++s)
				{
					auto dst = MakeReg(size, d), src = MakeReg(size, s);
					cases.push_back({Att(m, RegName(size, s), RegName(size, d)), [=] { xAluRegReg(op, *dst, *src); }});
				}
			// For the wider sizes, 127 and -128 are the last values that fit a sign-extended byte,
			// while 128 and -129 need a full immediate. In 32 bits, add eax, 1 takes three bytes
			// (83 C0 01) and add eax, 0x1000 takes five (05 00 10 00 00). Byte operations have
			// only one immediate width.
			const std::vector<int32_t> imms = size == 1 ? std::vector<int32_t>{5, -1, 100} : std::vector<int32_t>{1, -1, 127, 128, -128, -129, 0x1000};
			for (int r = 0; r < 8; ++r)
			{
				auto reg = MakeReg(size, r);
				for (int32_t imm : imms)
					cases.push_back({Att(m, Imm(imm), RegName(size, r)), [=] { xAluRegImm(op, *reg, imm); }});
			}
			// add goes through every shape. The other operations encode addresses the same way and
			// take every fifth, 70 of the 347.
			for (size_t i = 0; i < shapes.size(); i += (op == 0 ? 1 : 5))
			{
				auto mem = MakeMem(size, shapes[i].expr);
				auto reg = MakeReg(size, 2);
				cases.push_back({Att(m, RegName(size, 2), shapes[i].att), [=] { xAluIndReg(op, *mem, *reg); }});
				cases.push_back({Att(m, shapes[i].att, RegName(size, 2)), [=] { xAluRegInd(op, *reg, *mem); }});
				for (int32_t imm : imms)
					cases.push_back({Att(m, Imm(imm), shapes[i].att), [=] { xAluIndImm(op, *mem, imm); }});
			}
		}
	for (int size : Sizes)
	{
		const std::string m = std::string("test") + Suffix(size);
		for (int a = 0; a < 8; ++a)
		{
			for (int b = 0; b < 8; ++b)
			{
				auto ra = MakeReg(size, a), rb = MakeReg(size, b);
				// The result of test does not depend on operand order, but the bytes do: swapping
				// the registers swaps their fields in the ModRM byte.
				cases.push_back({Att(m, RegName(size, b), RegName(size, a)), [=] { xTestRegReg(*ra, *rb); }});
			}
			auto reg = MakeReg(size, a);
			// 0x4000 does not fit a byte operand, so size 1 uses 0x40.
			cases.push_back({Att(m, Imm(size == 1 ? 0x40 : 0x4000), RegName(size, a)), [=] { xTestRegImm(*reg, size == 1 ? 0x40 : 0x4000); }});
		}
		for (const auto& shape : shapes)
		{
			auto mem = MakeMem(size, shape.expr);
			cases.push_back({Att(m, Imm(0x11), shape.att), [=] { xTestIndImm(*mem, 0x11); }});
		}
	}
	CheckAgainstGas(cases);
}

TEST(IntegerForms, UnaryShiftIncDecMatchGas)
{
	struct Named
	{
		const char* name;
		int op;
	};
	// The numbers are the opcode extension in the reg field of the ModRM byte, the value xUnaryOp
	// is built from.
	const Named unary[] = {{"not", 2}, {"neg", 3}, {"mul", 4}, {"imul", 5}, {"div", 6}, {"idiv", 7}};
	// 6 is absent because x86 documents no separate shift under that number.
	const Named shifts[] = {{"rol", 0}, {"ror", 1}, {"rcl", 2}, {"rcr", 3}, {"shl", 4}, {"shr", 5}, {"sar", 7}};
	std::vector<OracleCase> cases;
	const auto shapes = AllMemShapes();
	for (int size : Sizes)
	{
		for (const Named& u : unary)
		{
			// A local object, so the lambdas copy it instead of taking a reference.
			const xUnaryOp op(u.op);
			const std::string m = std::string(u.name) + Suffix(size);
			for (int r = 0; r < 8; ++r)
			{
				auto reg = MakeReg(size, r);
				cases.push_back({m + " " + RegName(size, r), [=] { op.Reg(*reg); }});
			}
			for (const auto& shape : shapes)
			{
				auto mem = MakeMem(size, shape.expr);
				cases.push_back({m + " " + shape.att, [=] { op.Ind(*mem); }});
			}
		}
		for (const Named& s : shifts)
		{
			const xShiftOp op(s.op);
			const std::string m = std::string(s.name) + Suffix(size);
			for (int r = 0; r < 8; ++r)
			{
				auto reg = MakeReg(size, r);
				// A count of 1 has its own opcode with no immediate byte (D1 E2 for shl edx, 1),
				// while 3 and 31 carry one. 31 is the largest count that x86 does not mask. Zero
				// emits nothing and is checked in KnownEncodings.
				for (int count : {1, 3, 31})
					cases.push_back({Att(m, Imm(count), RegName(size, r)), [=] { op.RegImm(*reg, static_cast<uint8_t>(count)); }});
				cases.push_back({Att(m, "%cl", RegName(size, r)), [=] { op.RegCl(*reg); }});
			}
			for (size_t i = 0; i < shapes.size(); i += 3)
			{
				auto mem = MakeMem(size, shapes[i].expr);
				for (int count : {1, 7})
					cases.push_back({Att(m, Imm(count), shapes[i].att), [=] { op.IndImm(*mem, static_cast<uint8_t>(count)); }});
			}
		}
		// In 32-bit mode the 16- and 32-bit registers have one-byte inc and dec opcodes, while
		// byte registers need a ModRM form.
		for (int r = 0; r < 8; ++r)
		{
			auto reg = MakeReg(size, r);
			cases.push_back({std::string("inc") + Suffix(size) + " " + RegName(size, r), [=] { xINC.Reg(*reg); }});
			cases.push_back({std::string("dec") + Suffix(size) + " " + RegName(size, r), [=] { xDEC.Reg(*reg); }});
		}
	}
	for (const auto& shape : shapes)
	{
		const xAddressExpr e = shape.expr;
		// The text lists the count, the source register and then the memory destination; the
		// emitter has the count of 1 in its name.
		cases.push_back({"shldl $1, %ecx, " + shape.att, [=] { xShldIndRegBy1(xMem32(e), ECX); }});
		cases.push_back({"shldw $1, %si, " + shape.att, [=] { xShldIndRegBy1(xMem16(e), xReg16(6)); }});
		// The star marks an indirect target. Without it, as would read an absolute shape as the
		// address to call.
		cases.push_back({"call *" + shape.att, [=] { xCALL.Ind(xMem32(e)); }});
		cases.push_back({"jmp *" + shape.att, [=] { xJMP.Ind(xMem32(e)); }});
	}
	for (int d = 0; d < 8; ++d)
	{
		cases.push_back({std::string("jmp *") + Reg32Name(d), [=] { xJmpReg(xReg32(d)); }});
		for (int s = 0; s < 8; ++s)
			cases.push_back({Att("bsrl", Reg32Name(s), Reg32Name(d)), [=] { xBsrRegReg(xReg32(d), xReg32(s)); }});
	}
	CheckAgainstGas(cases);
}

// Cases whose bytes are fixed by the encoding rules themselves.
TEST(IntegerForms, KnownEncodings)
{
	struct Case
	{
		const char* what;
		std::function<void()> emit;
		std::vector<uint8_t> bytes;
	};
	// Empty byte lists are deliberate: a shift by 0 or a register moved onto itself must emit no
	// code. The mask 0xFFFF needs a 32-bit immediate, because a sign-extended byte FFh would
	// become FFFFFFFFh. The jump displacement is written as given, low byte first: 0x11223344
	// becomes 44 33 22 11.
	const Case cases[] = {
		{"mov eax, 0", [] { xMovRegImm(EAX, 0); }, {0x31, 0xC0}},
		{"mov ecx, 5", [] { xMovRegImm(ECX, 5); }, {0xB9, 0x05, 0, 0, 0}},
		{"mov dx, 0x1234", [] { xMovRegImm(DX, 0x1234); }, {0x66, 0xBA, 0x34, 0x12}},
		{"add eax, 1", [] { xADD.RegImm(EAX, 1); }, {0x83, 0xC0, 0x01}},
		{"add eax, 0x1000", [] { xADD.RegImm(EAX, 0x1000); }, {0x05, 0x00, 0x10, 0, 0}},
		{"cmp al, 5", [] { xCmpRegImm(AL, 5); }, {0x3C, 0x05}},
		{"and ecx, 0xFFFF", [] { xAND.RegImm(ECX, 0xFFFF); }, {0x81, 0xE1, 0xFF, 0xFF, 0, 0}},
		{"shl edx, 0", [] { xSHL.RegImm(EDX, 0); }, {}},
		{"shl edx, 1", [] { xSHL.RegImm(EDX, 1); }, {0xD1, 0xE2}},
		{"shl [eax], 0", [] { xSHL.IndImm(xMem32(EAX), 0); }, {}},
		{"mov eax, [0x1000]", [] { xMovRegInd(EAX, xMem(0x1000)); }, {0xA1, 0x00, 0x10, 0, 0}},
		{"mov ecx, [0x1000]", [] { xMovRegInd(ECX, xMem(0x1000)); }, {0x8B, 0x0D, 0x00, 0x10, 0, 0}},
		{"mov eax, eax", [] { xMovRegReg(EAX, EAX); }, {}},
		{"mov ax, ax", [] { xMovRegRegSized(AX, AX); }, {}},
		{"jmp eax", [] { xJmpReg(EAX); }, {0xFF, 0xE0}},
		{"je rel32", [] { xJeRel32(0x11223344); }, {0x0F, 0x84, 0x44, 0x33, 0x22, 0x11}},
		{"jne rel32", [] { xJneRel32(0); }, {0x0F, 0x85, 0, 0, 0, 0}},
	};
	// Must exist before any case runs, since its constructor points xWritePtr at the buffer the
	// emitters write to. The cases follow one another in it, and Emit returns only the bytes of
	// its own call.
	CodeBuffer buffer;
	for (const Case& c : cases)
		EXPECT_EQ(HexBytes(buffer.Emit(c.emit)), HexBytes(c.bytes)) << c.what;
}

TEST(IntegerForms, JccRel32ReturnsItsField)
{
	CodeBuffer buffer;
	// Read after the buffer is built, because the constructor moves xWritePtr.
	uint8_t* start = xWritePtr;
	// The opcode takes two bytes, 0F and 80h plus the condition number; "l" is 12, which gives
	// 8Ch. The returned pointer is therefore start + 2, and the four displacement bytes end at
	// start + 6.
	uint8_t* field = xJccRel32(Cond_L, 0);
	EXPECT_EQ(field, start + 2);
	EXPECT_EQ(start[1], 0x8C);
	EXPECT_EQ(xWritePtr, start + 6);
}
