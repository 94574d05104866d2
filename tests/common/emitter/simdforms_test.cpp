// SIMD and MMX forms against GNU as: every descriptor over registers and
// memory shapes, prefixes and the three-byte opcodes.

#include "EmitterFixture.h"

using namespace KvTest;

namespace
{
	std::string Xmm(int n)
	{
		return "%xmm" + std::to_string(n);
	}
	std::string Mm(int n)
	{
		return "%mm" + std::to_string(n);
	}

	// Selects both the operand text handed to the assembler and the emitter method called, so the
	// two sides of a comparison stay in step.
	enum class Shape
	{
		Plain,   // op src, dst
		Imm,     // op $imm, src, dst
		XmmZero, // op %xmm0, src, dst (the implicit mask register)
	};

	// Pairs the assembler's mnemonic with the descriptor that must produce the same bytes. A wrong
	// pairing shows up as a mismatch, not as a build error.
	struct Descriptor
	{
		const char* att;
		// Points at the shared descriptor object, which must outlive the test cases built from it.
		const xSimdOpcode* op;
		Shape shape;
		bool mmx; // also valid on MMX registers without the prefix
	};

	// A new row is picked up by the table test without further code. Set mmx only where the
	// instruction has an MMX form: pminsb, packusdw and punpcklqdq, for example, exist for XMM
	// registers alone. Rows with mmx set must use the Plain shape, because the MMX cases are built
	// without an immediate.
	const Descriptor Descriptors[] = {
		{"addps", &xADDPS, Shape::Plain, false},
		{"addpd", &xADDPD, Shape::Plain, false},
		{"addss", &xADDSS, Shape::Plain, false},
		{"addsd", &xADDSD, Shape::Plain, false},
		{"subps", &xSUBPS, Shape::Plain, false},
		{"subpd", &xSUBPD, Shape::Plain, false},
		{"subss", &xSUBSS, Shape::Plain, false},
		{"subsd", &xSUBSD, Shape::Plain, false},
		{"mulps", &xMULPS, Shape::Plain, false},
		{"mulpd", &xMULPD, Shape::Plain, false},
		{"mulss", &xMULSS, Shape::Plain, false},
		{"mulsd", &xMULSD, Shape::Plain, false},
		{"divps", &xDIVPS, Shape::Plain, false},
		{"divpd", &xDIVPD, Shape::Plain, false},
		{"divss", &xDIVSS, Shape::Plain, false},
		{"divsd", &xDIVSD, Shape::Plain, false},
		{"minps", &xMINPS, Shape::Plain, false},
		{"minpd", &xMINPD, Shape::Plain, false},
		{"minss", &xMINSS, Shape::Plain, false},
		{"minsd", &xMINSD, Shape::Plain, false},
		{"maxps", &xMAXPS, Shape::Plain, false},
		{"maxpd", &xMAXPD, Shape::Plain, false},
		{"maxss", &xMAXSS, Shape::Plain, false},
		{"maxsd", &xMAXSD, Shape::Plain, false},
		{"sqrtps", &xSQRTPS, Shape::Plain, false},
		{"sqrtss", &xSQRTSS, Shape::Plain, false},
		{"sqrtsd", &xSQRTSD, Shape::Plain, false},
		{"rsqrtps", &xRSQRTPS, Shape::Plain, false},
		{"rsqrtss", &xRSQRTSS, Shape::Plain, false},
		{"rcpps", &xRCPPS, Shape::Plain, false},
		{"rcpss", &xRCPSS, Shape::Plain, false},
		{"cmpps", &xCMPPS, Shape::Imm, false},
		{"cmppd", &xCMPPD, Shape::Imm, false},
		{"cmpss", &xCMPSS, Shape::Imm, false},
		{"cmpsd", &xCMPSD, Shape::Imm, false},
		{"andps", &xANDPS, Shape::Plain, false},
		{"andpd", &xANDPD, Shape::Plain, false},
		{"andnps", &xANDNPS, Shape::Plain, false},
		{"andnpd", &xANDNPD, Shape::Plain, false},
		{"orps", &xORPS, Shape::Plain, false},
		{"orpd", &xORPD, Shape::Plain, false},
		{"xorps", &xXORPS, Shape::Plain, false},
		{"xorpd", &xXORPD, Shape::Plain, false},
		{"unpcklps", &xUNPCKLPS, Shape::Plain, false},
		{"unpcklpd", &xUNPCKLPD, Shape::Plain, false},
		{"unpckhps", &xUNPCKHPS, Shape::Plain, false},
		{"unpckhpd", &xUNPCKHPD, Shape::Plain, false},
		{"comiss", &xCOMISS, Shape::Plain, false},
		{"comisd", &xCOMISD, Shape::Plain, false},
		{"ucomiss", &xUCOMISS, Shape::Plain, false},
		{"ucomisd", &xUCOMISD, Shape::Plain, false},
		{"haddps", &xHADDPS, Shape::Plain, false},
		{"haddpd", &xHADDPD, Shape::Plain, false},
		{"movsldup", &xMOVSLDUP, Shape::Plain, false},
		{"movshdup", &xMOVSHDUP, Shape::Plain, false},
		{"dpps", &xDPPS, Shape::Imm, false},
		{"dppd", &xDPPD, Shape::Imm, false},
		{"blendps", &xBLENDPS, Shape::Imm, false},
		{"blendpd", &xBLENDPD, Shape::Imm, false},
		{"blendvps", &xBLENDVPS, Shape::XmmZero, false},
		{"blendvpd", &xBLENDVPD, Shape::XmmZero, false},
		{"shufps", &xSHUFPS, Shape::Imm, false},
		{"pshufd", &xPSHUFD, Shape::Imm, false},
		{"pshuflw", &xPSHUFLW, Shape::Imm, false},
		{"pshufhw", &xPSHUFHW, Shape::Imm, false},
		{"pshufb", &xPSHUFB, Shape::Plain, true},
		{"paddb", &xPADDB, Shape::Plain, true},
		{"paddw", &xPADDW, Shape::Plain, true},
		{"paddd", &xPADDD, Shape::Plain, true},
		{"paddq", &xPADDQ, Shape::Plain, true},
		{"paddsb", &xPADDSB, Shape::Plain, true},
		{"paddsw", &xPADDSW, Shape::Plain, true},
		{"paddusb", &xPADDUSB, Shape::Plain, true},
		{"paddusw", &xPADDUSW, Shape::Plain, true},
		{"psubb", &xPSUBB, Shape::Plain, true},
		{"psubw", &xPSUBW, Shape::Plain, true},
		{"psubd", &xPSUBD, Shape::Plain, true},
		{"psubq", &xPSUBQ, Shape::Plain, true},
		{"psubsb", &xPSUBSB, Shape::Plain, true},
		{"psubsw", &xPSUBSW, Shape::Plain, true},
		{"psubusb", &xPSUBUSB, Shape::Plain, true},
		{"psubusw", &xPSUBUSW, Shape::Plain, true},
		{"pand", &xPAND, Shape::Plain, true},
		{"pandn", &xPANDN, Shape::Plain, true},
		{"por", &xPOR, Shape::Plain, true},
		{"pxor", &xPXOR, Shape::Plain, true},
		{"pcmpeqb", &xPCMPEQB, Shape::Plain, true},
		{"pcmpeqw", &xPCMPEQW, Shape::Plain, true},
		{"pcmpeqd", &xPCMPEQD, Shape::Plain, true},
		{"pcmpgtb", &xPCMPGTB, Shape::Plain, true},
		{"pcmpgtw", &xPCMPGTW, Shape::Plain, true},
		{"pcmpgtd", &xPCMPGTD, Shape::Plain, true},
		{"pminub", &xPMINUB, Shape::Plain, true},
		{"pminsw", &xPMINSW, Shape::Plain, true},
		{"pminsb", &xPMINSB, Shape::Plain, false},
		{"pminsd", &xPMINSD, Shape::Plain, false},
		{"pminuw", &xPMINUW, Shape::Plain, false},
		{"pminud", &xPMINUD, Shape::Plain, false},
		{"pmaxub", &xPMAXUB, Shape::Plain, true},
		{"pmaxsw", &xPMAXSW, Shape::Plain, true},
		{"pmaxsb", &xPMAXSB, Shape::Plain, false},
		{"pmaxsd", &xPMAXSD, Shape::Plain, false},
		{"pmaxuw", &xPMAXUW, Shape::Plain, false},
		{"pmaxud", &xPMAXUD, Shape::Plain, false},
		{"punpcklbw", &xPUNPCKLBW, Shape::Plain, true},
		{"punpcklwd", &xPUNPCKLWD, Shape::Plain, true},
		{"punpckldq", &xPUNPCKLDQ, Shape::Plain, true},
		{"punpcklqdq", &xPUNPCKLQDQ, Shape::Plain, false},
		{"punpckhbw", &xPUNPCKHBW, Shape::Plain, true},
		{"punpckhwd", &xPUNPCKHWD, Shape::Plain, true},
		{"punpckhdq", &xPUNPCKHDQ, Shape::Plain, true},
		{"punpckhqdq", &xPUNPCKHQDQ, Shape::Plain, false},
		{"packsswb", &xPACKSSWB, Shape::Plain, true},
		{"packssdw", &xPACKSSDW, Shape::Plain, true},
		{"packuswb", &xPACKUSWB, Shape::Plain, true},
		{"packusdw", &xPACKUSDW, Shape::Plain, false},
		{"pmullw", &xPMULLW, Shape::Plain, true},
		{"pmulhw", &xPMULHW, Shape::Plain, true},
		{"pmulhuw", &xPMULHUW, Shape::Plain, true},
		{"pmuludq", &xPMULUDQ, Shape::Plain, true},
		{"pmaddwd", &xPMADDWD, Shape::Plain, true},
		{"pmulhrsw", &xPMULHRSW, Shape::Plain, true},
		{"pmulld", &xPMULLD, Shape::Plain, false},
		{"pmuldq", &xPMULDQ, Shape::Plain, false},
		{"pabsb", &xPABSB, Shape::Plain, true},
		{"pabsw", &xPABSW, Shape::Plain, true},
		{"pabsd", &xPABSD, Shape::Plain, true},
		{"psignb", &xPSIGNB, Shape::Plain, true},
		{"psignw", &xPSIGNW, Shape::Plain, true},
		{"psignd", &xPSIGND, Shape::Plain, true},
		{"ptest", &xPTEST, Shape::Plain, false},
		{"movss", &xMOVSS, Shape::Plain, false},
		{"movsd", &xMOVSD, Shape::Plain, false},
		{"insertps", &xINSERTPS, Shape::Imm, false},
	};

	// AT&T syntax puts the immediate first and the destination last. With the Imm shape, xmm2 and
	// xmm1 give "$0x1b, %xmm2, %xmm1". The constant must stay equal to the one passed in Emit and
	// EmitInd.
	std::string Operands(Shape shape, const std::string& src, const std::string& dst)
	{
		switch (shape)
		{
			case Shape::Imm: return "$0x1b, " + src + ", " + dst;
			// The mask register is written out for the assembler, but the instruction has no field
			// for it.
			case Shape::XmmZero: return "%xmm0, " + src + ", " + dst;
			default: return src + ", " + dst;
		}
	}

	// The emitter takes the destination first, the reverse of the text. XmmZero goes through the
	// plain call, since its mask is implied by the opcode.
	void Emit(const xSimdOpcode& op, Shape shape, const xRegBase& r1, const xRegBase& r2)
	{
		if (shape == Shape::Imm)
			op.RegRegImm(r1, r2, 0x1b);
		else
			op.RegReg(r1, r2);
	}

	// Memory counterpart of Emit. Here reg is the destination and mem the source, matching the
	// operand order that the table test passes to Operands.
	void EmitInd(const xSimdOpcode& op, Shape shape, const xRegBase& reg, const xMem& mem)
	{
		if (shape == Shape::Imm)
			op.RegIndImm(reg, mem, 0x1b);
		else
			op.RegInd(reg, mem);
	}
} // namespace

TEST(SimdForms, DescriptorTableMatchesGas)
{
	std::vector<OracleCase> cases;
	const auto shapes = AllMemShapes();
	for (const Descriptor& d : Descriptors)
	{
		// The closures capture this reference, which names the descriptor object itself and not
		// the loop variable. They run after the loop has moved on, so everything else they need is
		// copied.
		const xSimdOpcode& op = *d.op;
		const Shape shape = d.shape;
		// Eight destinations with four sources give 32 register pairs per descriptor. Sources 0,
		// 2, 5 and 7 set and clear each bit of the three-bit register number.
		for (int r1 = 0; r1 < 8; ++r1)
			for (int r2 : {0, 2, 5, 7})
				cases.push_back({std::string(d.att) + " " + Operands(shape, Xmm(r2), Xmm(r1)),
					[=, &op] { Emit(op, shape, xRegXmm(r1), xRegXmm(r2)); }});
		// Takes every ninth shape, starting at index 0, for each descriptor. The complete shape
		// list is run on the move forms in the next test.
		for (size_t i = 0; i < shapes.size(); i += 9)
		{
			const xAddressExpr e = shapes[i].expr;
			// The 3 in the text and XMM3 in the closure are the same register written twice;
			// change both together.
			cases.push_back({std::string(d.att) + " " + Operands(shape, shapes[i].att, Xmm(3)),
				[=, &op] { EmitInd(op, shape, XMM3, xMem(e)); }});
		}
		// Destinations 0, 3 and 6 with sources 0, 2, 4 and 6 add 12 cases. The same descriptor is
		// used, but through the call that leaves out the XMM prefix.
		if (d.mmx)
			for (int r1 = 0; r1 < 8; r1 += 3)
				for (int r2 = 0; r2 < 8; r2 += 2)
					cases.push_back({std::string(d.att) + " " + Mm(r2) + ", " + Mm(r1),
						[=, &op] { op.MmxRegReg(xRegMmx(r1), xRegMmx(r2)); }});
	}
	// The cases are collected first and checked in one call, so a case's closure does not run at
	// the point where it is added.
	CheckAgainstGas(cases);
}

TEST(SimdForms, MovesShiftsAndOwnFormsMatchGas)
{
	std::vector<OracleCase> cases;
	const auto shapes = AllMemShapes();
	for (int r1 = 0; r1 < 8; ++r1)
		for (int r2 = 0; r2 < 8; ++r2)
		{
			// A movaps from a register to itself emits nothing, as the known encodings below show,
			// while the assembler would still produce an instruction.
			if (r1 != r2)
			{
				cases.push_back({"movaps " + Xmm(r2) + ", " + Xmm(r1), [=] { xMOVAPS.RegReg(xRegXmm(r1), xRegXmm(r2)); }});
				// Alignment means nothing between registers, so the unaligned move is expected to
				// give the movaps encoding too.
				cases.push_back({"movaps " + Xmm(r2) + ", " + Xmm(r1), [=] { xMOVUPS.RegReg(xRegXmm(r1), xRegXmm(r2)); }});
			}
			// movlps and movhps have no register form of their own: with a register source the
			// same opcodes mean movhlps and movlhps, so the text uses those names.
			cases.push_back({"movhlps " + Xmm(r2) + ", " + Xmm(r1), [=] { xMOVLPS.RegReg(xRegXmm(r1), xRegXmm(r2)); }});
			cases.push_back({"movlhps " + Xmm(r2) + ", " + Xmm(r1), [=] { xMOVHPS.RegReg(xRegXmm(r1), xRegXmm(r2)); }});
			cases.push_back({"cmpeqss " + Xmm(r2) + ", " + Xmm(r1), [=] { xCmpeqssRegReg(xRegXmm(r1), xRegXmm(r2)); }});
			// 0xe4 is 11 10 01 00 in binary, so each lane keeps its position: the low two come
			// from the destination and the high two from the source.
			cases.push_back({"shufps $0xe4, " + Xmm(r2) + ", " + Xmm(r1), [=] { xShufpsRegRegImm(xRegXmm(r1), xRegXmm(r2), 0xe4); }});
			cases.push_back({"pmovsxdq " + Xmm(r2) + ", " + Xmm(r1), [=] { xPmovsxdqRegReg(xRegXmm(r1), xRegXmm(r2)); }});
			// 0x4e is 01 00 11 10 in binary, which selects words 2, 3, 0, 1 from the lowest up and
			// so exchanges the two halves.
			cases.push_back({"pshufw $0x4e, " + Mm(r2) + ", " + Mm(r1), [=] { xPshufwSwapHalves(xRegMmx(r1), xRegMmx(r2)); }});
			cases.push_back({"subsd " + Xmm(r2) + ", " + Xmm(r1), [=] { xSubsdRegReg(xRegXmm(r1), xRegXmm(r2)); }});
			cases.push_back({"addsd " + Xmm(r2) + ", " + Xmm(r1), [=] { xAddsdRegReg(xRegXmm(r1), xRegXmm(r2)); }});
			cases.push_back({"minss " + Xmm(r2) + ", " + Xmm(r1), [=] { xMinssRegReg(xRegXmm(r1), xRegXmm(r2)); }});
			cases.push_back({"maxss " + Xmm(r2) + ", " + Xmm(r1), [=] { xMaxssRegReg(xRegXmm(r1), xRegXmm(r2)); }});
			const std::string gpr = RegName(4, r2);
			// This loop's variables change roles here: r2 numbers the general register that
			// receives the word, and r1 the XMM source.
			cases.push_back({"pextrw $5, " + Xmm(r1) + ", " + gpr, [=] { xPextrwRegRegImm(xReg32(r2), xRegXmm(r1), 5); }});
			cases.push_back({"pinsrw $5, " + gpr + ", " + Xmm(r1), [=] { xPinsrwRegRegImm(xRegXmm(r1), xReg32(r2), 5); }});
			cases.push_back({"pinsrb $0, " + gpr + ", " + Xmm(r1), [=] { xPINSRB.RegRegLane0(xRegXmm(r1), xReg32(r2)); }});
			cases.push_back({"pinsrd $0, " + gpr + ", " + Xmm(r1), [=] { xPINSRD.RegRegLane0(xRegXmm(r1), xReg32(r2)); }});
			// The XMM register is passed first although it is the source, because in this encoding
			// it occupies the reg field and the general register goes in rm. pextrw above has them
			// the other way round.
			cases.push_back({"pextrb $0, " + Xmm(r1) + ", " + gpr, [=] { xPEXTRB.RegRegLane0(xRegXmm(r1), xReg32(r2)); }});
			cases.push_back({"pextrd $0, " + Xmm(r1) + ", " + gpr, [=] { xPEXTRD.RegRegLane0(xRegXmm(r1), xReg32(r2)); }});
		}
	// The order is that of the predicate numbers 0 to 7 in the instruction's immediate. The
	// pointer array below must list its objects in the same order, since both are read with one
	// index.
	static const char* predicates[] = {"eq", "lt", "le", "unord", "neq", "nlt", "nle", "ord"};
	const xSimdCompareOp* compares[] = {&xCMPEQ, &xCMPLT, &xCMPLE, &xCMPUNORD, &xCMPNEQ, &xCMPNLT, &xCMPNLE, &xCMPORD};
	for (int p = 0; p < 8; ++p)
	{
		const xSimdCompareOp& c = *compares[p];
		cases.push_back({std::string("cmp") + predicates[p] + "ps %xmm6, %xmm1", [&c] { c.PsRegReg(XMM1, XMM6); }});
		cases.push_back({std::string("cmp") + predicates[p] + "ps 16(%eax), %xmm1", [&c] { c.PsRegInd(XMM1, xMem(EAX + 16)); }});
	}
	for (const auto& shape : shapes)
	{
		const xAddressExpr e = shape.expr;
		const xMem probe(e);
		// xMOVUPS switches to movaps when the address is known at emit time and is a multiple of
		// 16. So 0x1000 gives movaps, 0x1004 gives movups, and an address with a register in it
		// stays movups, since its value is not known yet.
		const bool aligned = probe.IsAbsolute() && (probe.Displacement & 15) == 0;
		cases.push_back({"movaps " + shape.att + ", %xmm5", [=] { xMOVAPS.RegInd(XMM5, xMem(e)); }});
		cases.push_back({"movaps %xmm5, " + shape.att, [=] { xMOVAPS.IndReg(xMem(e), XMM5); }});
		cases.push_back({std::string(aligned ? "movaps " : "movups ") + shape.att + ", %xmm2", [=] { xMOVUPS.RegInd(XMM2, xMem(e)); }});
		// No trailing space in these two names, unlike the line above, because the operand text
		// that follows starts with one.
		cases.push_back({std::string(aligned ? "movaps" : "movups") + " %xmm2, " + shape.att, [=] { xMOVUPS.IndReg(xMem(e), XMM2); }});
		cases.push_back({"movlps " + shape.att + ", %xmm1", [=] { xMOVLPS.RegInd(XMM1, xMem(e)); }});
		cases.push_back({"movlps %xmm1, " + shape.att, [=] { xMOVLPS.IndReg(xMem(e), XMM1); }});
		cases.push_back({"movhps " + shape.att + ", %xmm7", [=] { xMOVHPS.RegInd(XMM7, xMem(e)); }});
		cases.push_back({"movhps %xmm7, " + shape.att, [=] { xMOVHPS.IndReg(xMem(e), XMM7); }});
		// Despite the name RegInd, memory is the destination here. The register still fills the
		// reg field, so the argument order stays the same as for a load.
		cases.push_back({"movss %xmm6, " + shape.att, [=] { xMOVSSStore.RegInd(XMM6, xMem(e)); }});
		cases.push_back({"extractps $3, %xmm2, " + shape.att, [=] { xEXTRACTPS.RegIndImm(XMM2, xMem(e), 3); }});
		cases.push_back({"shufps $0x1b, " + shape.att + ", %xmm4", [=] { xShufpsRegIndImm(XMM4, xMem(e), 0x1b); }});
		// The widening loads read less than a full register: four bytes for byte to dword, eight
		// for word to dword.
		cases.push_back({"pmovsxbd " + shape.att + ", %xmm1", [=] { xPMOVSX.ByteToDwordInd(XMM1, xMem(e)); }});
		cases.push_back({"pmovzxbd " + shape.att + ", %xmm1", [=] { xPMOVZX.ByteToDwordInd(XMM1, xMem(e)); }});
		cases.push_back({"pmovsxwd " + shape.att + ", %xmm6", [=] { xPMOVSX.WordToDwordInd(XMM6, xMem(e)); }});
		cases.push_back({"pmovzxwd " + shape.att + ", %xmm6", [=] { xPMOVZX.WordToDwordInd(XMM6, xMem(e)); }});
	}
	struct Family
	{
		const char* name;
		const xSimdShiftFamily* family;
		// False for psra, because SSE has no arithmetic right shift of quadwords. It also controls
		// the whole-register byte shifts below, which exist only for the two logical families.
		bool hasQ;
	};
	const Family families[] = {{"psrl", &xPSRL, true}, {"psra", &xPSRA, false}, {"psll", &xPSLL, true}};
	for (const Family& f : families)
	{
		const xSimdShiftFamily& fam = *f.family;
		// The letter serves both as the mnemonic's suffix and as the key for skipping the quadword
		// member: "psrl" and 'w' make "psrlw".
		const std::pair<char, const xSimdShiftOp*> members[] = {{'w', &fam.W}, {'d', &fam.D}, {'q', &fam.Q}};
		for (const auto& member : members)
		{
			if (member.first == 'q' && !f.hasQ)
				continue;
			const xSimdShiftOp& s = *member.second;
			const std::string m = std::string(f.name) + member.first;
			for (int r = 0; r < 8; ++r)
			{
				cases.push_back({m + " $3, " + Xmm(r), [=, &s] { s.XmmImm(xRegXmm(r), 3); }});
				cases.push_back({m + " $3, " + Mm(r), [=, &s] { s.MmxImm(xRegMmx(r), 3); }});
				// 7 - r pairs each register with a different one, since r and 7 - r can't be
				// equal. Swapped operands would therefore change the bytes.
				cases.push_back({m + " " + Xmm(7 - r) + ", " + Xmm(r), [=, &s] { s.RegReg(xRegXmm(r), xRegXmm(7 - r)); }});
			}
		}
		// These shifts count bytes, not bits, so 4 moves the register by one dword lane. They are
		// tested on XMM registers alone, as MMX has no such form.
		if (f.hasQ)
			for (int r = 0; r < 8; ++r)
				cases.push_back({std::string(f.name) + "dq $4, " + Xmm(r), [=, &fam] { fam.DqImm(xRegXmm(r), 4); }});
	}
	CheckAgainstGas(cases);
}

TEST(SimdForms, KnownEncodings)
{
	struct Case
	{
		const char* what;
		// std::function gives the rows one common type, as each lambda has a type of its own.
		std::function<void()> emit;
		const char* bytes;
	};
	// Fixed bytes pin choices that can be read by hand. In the immediate shifts the ModRM reg
	// field extends the opcode: for xmm2, D2 holds extension 2, DA holds 3 and FA holds 7. The two
	// absolute movups rows differ only in alignment, which changes opcode 28 to 10.
	const Case cases[] = {
		{"addps xmm1, xmm2", [] { xADDPS.RegReg(XMM1, XMM2); }, "0F 58 CA "},
		{"addss xmm1, xmm2", [] { xADDSS.RegReg(XMM1, XMM2); }, "F3 0F 58 CA "},
		{"pshufb xmm0, xmm1", [] { xPSHUFB.RegReg(XMM0, XMM1); }, "66 0F 38 00 C1 "},
		{"dpps xmm0, xmm1, 0xF1", [] { xDPPS.RegRegImm(XMM0, XMM1, 0xF1); }, "66 0F 3A 40 C1 F1 "},
		{"movups xmm0, [0x1000]", [] { xMOVUPS.RegInd(XMM0, xMem(0x1000)); }, "0F 28 05 00 10 00 00 "},
		{"movups xmm0, [0x1004]", [] { xMOVUPS.RegInd(XMM0, xMem(0x1004)); }, "0F 10 05 04 10 00 00 "},
		{"movups xmm0, [eax]", [] { xMOVUPS.RegInd(XMM0, xMem(EAX + 0)); }, "0F 10 00 "},
		{"movaps xmm3, xmm3", [] { xMOVAPS.RegReg(XMM3, XMM3); }, ""},
		{"psrld xmm2, 3", [] { xPSRL.D.XmmImm(XMM2, 3); }, "66 0F 72 D2 03 "},
		{"psrldq xmm2, 4", [] { xPSRL.DqImm(XMM2, 4); }, "66 0F 73 DA 04 "},
		{"pslldq xmm2, 4", [] { xPSLL.DqImm(XMM2, 4); }, "66 0F 73 FA 04 "},
	};
	CodeBuffer buffer;
	for (const Case& c : cases)
		EXPECT_EQ(HexBytes(buffer.Emit(c.emit)), c.bytes) << c.what;
}

// A few forms run for real on the host.
TEST(SimdForms, RunsOnTheHost)
{
	CodeBuffer buffer;
	// movaps faults on an address that is not a multiple of 16, hence the alignment. Static
	// storage gives the arrays fixed addresses that can be written into the code.
	alignas(16) static float a[4] = {1.5f, 2.0f, -3.0f, 4.0f};
	alignas(16) static float b[4] = {0.5f, 8.0f, 3.0f, -1.0f};
	alignas(16) static float out[4];
	// The entry point must be taken before emitting, because each emitted instruction moves the
	// write pointer.
	auto fn = reinterpret_cast<void (*)()>(xWritePtr);
	xMOVAPS.RegInd(XMM0, xMem::FromPointer(a));
	xMOVAPS.RegInd(XMM1, xMem::FromPointer(b));
	xMOVAPS.RegReg(XMM2, XMM0);
	xADDPS.RegReg(XMM2, XMM1);
	// The sum is 2, 10, 0, 3. The maximum with a changes just the last lane, to 4, so this step is
	// visible in the result.
	xMAXPS.RegReg(XMM2, XMM0);
	// Source and destination are the same register, so both halves of the result pick from the
	// same four lanes: 2, 10, 0, 4 becomes 4, 0, 10, 2.
	xShufpsRegRegImm(XMM2, XMM2, 0x1B); // reverse the lanes
	xMOVAPS.IndReg(xMem::FromPointer(out), XMM2);
	xWrite8(0xC3);
	fn();
	// Exact comparison works because these small values and their sums are represented exactly in
	// a float.
	EXPECT_EQ(out[0], 4.0f);
	EXPECT_EQ(out[1], 0.0f);
	EXPECT_EQ(out[2], 10.0f);
	EXPECT_EQ(out[3], 2.0f);
}
