#pragma once

// Operands of the emitter: registers, address expressions and memory operands.

#include <cstdint>

// Register number meanings beside 0-7.
const int xRegEmpty = -1;      // an empty slot of an address
const int xRegUnassigned = -2; // default-constructed

class xRegBase
{
public:
	int Id;

	explicit constexpr xRegBase(int id = xRegUnassigned)
		: Id(id)
	{
	}
	xRegBase(const xRegBase&) = default;
	xRegBase& operator=(const xRegBase& other)
	{
		Id = other.Id;
		return *this;
	}

	// Operand size in bytes.
	virtual int GetOperandSize() const = 0;

	bool IsEmpty() const { return Id < 0; }
	// The accumulator (AL, AX, EAX), which several forms encode shorter.
	bool IsAccumulator() const { return Id == 0; }
};

#define KV_X86_REGISTER_CLASS(name, size) \
	class name : public xRegBase \
	{ \
	public: \
		explicit constexpr name(int id = xRegUnassigned) \
			: xRegBase(id) \
		{} \
		int GetOperandSize() const override { return size; } \
		bool operator==(const name& other) const { return Id == other.Id; } \
		bool operator!=(const name& other) const { return Id != other.Id; } \
	};

KV_X86_REGISTER_CLASS(xReg8, 1)
KV_X86_REGISTER_CLASS(xReg16, 2)
KV_X86_REGISTER_CLASS(xReg32, 4)
KV_X86_REGISTER_CLASS(xRegMmx, 8)
KV_X86_REGISTER_CLASS(xRegXmm, 16)

#undef KV_X86_REGISTER_CLASS

extern const xReg32 EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI;
extern const xReg16 AX, CX, DX;
extern const xReg8 AL, CL, DL;
extern const xRegMmx MM0, MM1, MM2, MM3, MM4, MM5, MM6, MM7;
extern const xRegXmm XMM0, XMM1, XMM2, XMM3, XMM4, XMM5, XMM6, XMM7;

// An address as it is being built: Base + Index * Scale + Displacement.
// A lone register sits in Index with Scale 0. While building, Scale is the
// multiplier (0 and 1 mean x1; 2, 3, 4, 5, 8, 9); normalisation turns it into
// the SIB scale code.
class xAddressExpr
{
public:
	xReg32 Base;
	xReg32 Index;
	int32_t Scale;
	int32_t Displacement;

	// Absolute address.
	explicit xAddressExpr(int32_t address = 0)
		: Base(xRegEmpty)
		, Index(xRegEmpty)
		, Scale(0)
		, Displacement(address)
	{
	}
	explicit xAddressExpr(const void* address)
		: xAddressExpr(static_cast<int32_t>(reinterpret_cast<uintptr_t>(address)))
	{
	}
	// Register plus displacement.
	xAddressExpr(const xReg32& reg, int32_t displacement = 0)
		: Base(xRegEmpty)
		, Index(reg)
		, Scale(0)
		, Displacement(displacement)
	{
	}
	// Register plus register.
	xAddressExpr(const xReg32& base, const xReg32& index)
		: Base(base)
		, Index(index)
		, Scale(1)
		, Displacement(0)
	{
	}
	// The full form.
	xAddressExpr(const xReg32& base, const xReg32& index, int32_t scale, int32_t displacement)
		: Base(base)
		, Index(index)
		, Scale(scale)
		, Displacement(displacement)
	{
	}

	xAddressExpr& AddReg(const xReg32& reg);
	xAddressExpr& AddDisplacement(int32_t n)
	{
		Displacement += n;
		return *this;
	}

	xAddressExpr operator+(const xReg32& reg) const { return xAddressExpr(*this).AddReg(reg); }
	xAddressExpr operator+(int32_t n) const { return xAddressExpr(*this).AddDisplacement(n); }
	xAddressExpr operator-(int32_t n) const { return xAddressExpr(*this).AddDisplacement(-n); }
};

inline xAddressExpr operator+(const xReg32& reg, int32_t displacement)
{
	return xAddressExpr(reg, displacement);
}
inline xAddressExpr operator-(const xReg32& reg, int32_t displacement)
{
	return xAddressExpr(reg, -displacement);
}
inline xAddressExpr operator+(const xReg32& base, const xReg32& index)
{
	return xAddressExpr(base, index);
}
inline xAddressExpr operator+(const xReg32& reg, const xAddressExpr& expr)
{
	return xAddressExpr(expr).AddReg(reg);
}
inline xAddressExpr operator*(const xReg32& reg, int32_t multiplier)
{
	return xAddressExpr(xReg32(xRegEmpty), reg, multiplier, 0);
}

// [EBP - n]: a slot of a stack frame.
inline xAddressExpr xEbpAddress(int32_t n)
{
	return xAddressExpr(EBP, -n);
}

// A memory operand. Built from an address expression it is normalised at
// once; Scale then holds the SIB scale code 0-3. The plain xMem is unsized.
class xMem
{
public:
	xReg32 Base;
	xReg32 Index;
	int32_t Scale;
	int32_t Displacement;

	xMem(const xAddressExpr& expr)
		: Base(expr.Base)
		, Index(expr.Index)
		, Scale(expr.Scale)
		, Displacement(expr.Displacement)
	{
		Normalize(*this);
	}
	// Absolute address.
	explicit xMem(int32_t address)
		: Base(xRegEmpty)
		, Index(xRegEmpty)
		, Scale(0)
		, Displacement(address)
	{
	}
	virtual ~xMem() = default;
	xMem(const xMem&) = default;
	xMem& operator=(const xMem&) = default;

	virtual int GetOperandSize() const { return 0; }

	static xMem FromPointer(const void* address)
	{
		return xMem(static_cast<int32_t>(reinterpret_cast<uintptr_t>(address)));
	}

	xMem& AddDisplacement(int32_t n)
	{
		Displacement += n;
		return *this;
	}
	xMem& NextDword() { return AddDisplacement(4); }

	bool IsAbsolute() const { return Index.IsEmpty(); }

	static bool NeedsSib(const xMem& mem)
	{
		return !mem.Index.IsEmpty() && (mem.Scale != 0 || !mem.Base.IsEmpty());
	}

	static void Normalize(xMem& mem);

protected:
	// Copies the fields of a memory operand already normalised.
	struct CopyFields
	{
	};
	xMem(const xMem& other, CopyFields)
		: Base(other.Base)
		, Index(other.Index)
		, Scale(other.Scale)
		, Displacement(other.Displacement)
	{
	}
};

// A memory operand of a size fixed by its type.
template <int Size>
class xMemOfSize : public xMem
{
public:
	xMemOfSize(const xAddressExpr& expr)
		: xMem(expr)
	{}
	explicit xMemOfSize(int32_t address)
		: xMem(address)
	{}
	// Takes the address of another memory operand, with this size.
	explicit xMemOfSize(const xMem& mem)
		: xMem(mem, CopyFields())
	{}

	int GetOperandSize() const override { return Size; }

	static xMemOfSize FromPointer(const void* address)
	{
		return xMemOfSize(static_cast<int32_t>(reinterpret_cast<uintptr_t>(address)));
	}
	static xMemOfSize FromRegister(const xReg32& reg) { return xMemOfSize(xAddressExpr(reg)); }
	static xMemOfSize FromRegisterId(int id) { return FromRegister(xReg32(id)); }

	xMemOfSize& AddDisplacement(int32_t n)
	{
		Displacement += n;
		return *this;
	}
	xMemOfSize& NextDword() { return AddDisplacement(4); }
};

typedef xMemOfSize<1> xMem8;
typedef xMemOfSize<2> xMem16;
typedef xMemOfSize<4> xMem32;
typedef xMemOfSize<16> xMem128;

// A memory operand whose size is held in a field. Taking another operand's
// address gives a byte operand.
class xMemSized : public xMem
{
public:
	int Size;

	explicit xMemSized(const xMem& mem, int size = 1)
		: xMem(mem, CopyFields())
		, Size(size)
	{}
	xMemSized(const xAddressExpr& expr, int size)
		: xMem(expr)
		, Size(size)
	{}

	int GetOperandSize() const override { return Size; }
};
