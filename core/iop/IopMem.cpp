// The IOP memory reserve.

#include "iop/IopMem.h"

uint8_t* iopMemBase = nullptr;

IopMemoryReserve::IopMemoryReserve()
	: _parent(L"IOP Main Memory (2mb)", sizeof(IopMemoryLayout))
{
}

IopMemoryReserve::~IopMemoryReserve()
{
	Release();
}

void IopMemoryReserve::Release()
{
	_parent::Release();
	iopMemBase = nullptr;
}

void IopMemoryReserve::Commit()
{
	_parent::Commit();
	iopMemBase = static_cast<uint8_t*>(m_reserve.GetPtr());
}

void IopMemoryReserve::Decommit()
{
	_parent::Decommit();
	iopMemBase = nullptr;
}
