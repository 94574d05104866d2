/*
 * Checks the owning buffers: SafeArray with an exact size, SafeList which grows with spare items,
 * and the plain and aligned scoped allocations. Each is taken through construction, resizing or
 * growth, and emptying, with marker values that show whether contents survived. Requests too large
 * to satisfy must throw OutOfMemory carrying the name of the buffer or operation. After a failed
 * resize or growth the old contents must still be there, whereas a failed Alloc leaves a scoped
 * buffer empty.
 */
#include "Utilities/SafeArray.h"
#include "Utilities/ScopedAlloc.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{
	struct Record8
	{
		uint32_t a, b;
	};
	// The failure tests rely on this size: 0x7FFFFFF0 items of 8 bytes make 0x3FFFFFF80 bytes,
	// just under 16 GiB.
	static_assert(sizeof(Record8) == 8, "8-byte record");

	// Beyond any 32-bit address space once multiplied by the element size.
	constexpr int AbsurdCount = 0x7FFFFFF0;

	std::string Diagnostic(const Exception::BaseException& ex)
	{
		return std::string(ex.FormatDiagnosticMessage().utf8_str());
	}

	TEST(SafeArray, EmptyAndSizedConstruction)
	{
		SafeArray<uint8_t> empty(0, L"Savestate");
		EXPECT_EQ(nullptr, empty.GetPtr());
		EXPECT_EQ(0, empty.GetSize());
		empty.ExactAlloc(0); // same size: nothing happens
		EXPECT_EQ(nullptr, empty.GetPtr());

		// nullptr cannot convert to an integer, so this selects the constructor taking a name and
		// leaves the name empty instead of "Unnamed".
		SafeArray<uint8_t> nameless(nullptr);
		EXPECT_TRUE(nameless.Name.IsEmpty());

		SafeArray<uint16_t> sized(10);
		EXPECT_NE(nullptr, sized.GetPtr());
		EXPECT_EQ(10, sized.GetSize());
		EXPECT_EQ(20u, sized.GetSizeInBytes());
		EXPECT_EQ(L"Unnamed", sized.Name);
	}

	TEST(SafeArray, ExactAllocKeepsContentsAndCanEmpty)
	{
		SafeArray<uint32_t> arr(4, L"Buffer");
		for (int i = 0; i < 4; ++i)
			arr[i] = 0x1000 + i;
		arr.ExactAlloc(10000);
		EXPECT_EQ(10000, arr.GetSize());
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(0x1000u + i, arr[i]);

		arr.ExactAlloc(2);
		EXPECT_EQ(0x1001u, arr[1]);

		arr.ExactAlloc(0); // shrinking to nothing is not an allocation failure
		EXPECT_EQ(0, arr.GetSize());
		EXPECT_EQ(nullptr, arr.GetPtr());
	}

	TEST(SafeArray, CloneCopiesElementsUnderTheDefaultName)
	{
		// 300 items pass the range of a byte, so the pattern wraps: item 256 holds 0 again.
		SafeArray<uint8_t> arr(300, L"x");
		for (int i = 0; i < 300; ++i)
			arr[i] = static_cast<uint8_t>(i);
		// Clone hands over a raw pointer that the caller owns.
		std::unique_ptr<SafeArray<uint8_t>> copy(arr.Clone());
		EXPECT_EQ(L"Unnamed", copy->Name);
		ASSERT_EQ(300, copy->GetSize());
		EXPECT_NE(arr.GetPtr(), copy->GetPtr());
		EXPECT_EQ(0, memcmp(arr.GetPtr(), copy->GetPtr(), 300));

		SafeArray<uint8_t> none(L"none");
		std::unique_ptr<SafeArray<uint8_t>> emptyCopy(none.Clone());
		EXPECT_EQ(0, emptyCopy->GetSize());
	}

	TEST(SafeArray, FailedAllocationsNameTheArray)
	{
		try
		{
			SafeArray<Record8> arr(AbsurdCount, L"ConsoleBuffer");
			FAIL() << "allocation should fail";
		}
		catch (const Exception::OutOfMemory& ex)
		{
			EXPECT_EQ(L"ConsoleBuffer", ex.AllocDescription);
			EXPECT_NE(std::string::npos, Diagnostic(ex).find("ConsoleBuffer"));
			EXPECT_NE(std::string::npos,
				Diagnostic(ex).find("Called from 'SafeArray::ctor' [size=" + std::to_string(AbsurdCount) + "]"));
		}

		SafeArray<Record8> arr(16, L"Panel");
		// Marks the last item, which would be lost first if the failed call below cut the array
		// short.
		arr[15].a = 42;
		try
		{
			arr.ExactAlloc(AbsurdCount);
			FAIL() << "allocation should fail";
		}
		catch (const Exception::OutOfMemory& ex)
		{
			EXPECT_EQ(L"Panel", ex.AllocDescription);
			EXPECT_NE(std::string::npos,
				Diagnostic(ex).find("Called from 'SafeArray::ExactAlloc' [oldsize=16] [newsize=" +
					std::to_string(AbsurdCount) + "]"));
		}
		// The array is still whole after the failure.
		EXPECT_EQ(16, arr.GetSize());
		EXPECT_EQ(42u, arr[15].a);
	}

	TEST(SafeList, GrowsByChunksOfSpareItems)
	{
		SafeList<Record8> list(0, L"ColorSections");
		EXPECT_EQ(0, list.GetAllocatedCount());

		list.Add(Record8{1, 2});
		// needed = length + 1 + chunk (1024), plus another chunk of spares.
		EXPECT_EQ(2049, list.GetAllocatedCount());
		EXPECT_EQ(1, list.GetLength());

		// The add at length 1024 needs 1024 + 1 + 1024 = 2049 items, exactly what is allocated, so
		// none of these grows the list.
		for (int i = 0; i < 1024; ++i)
			list.Add(Record8{static_cast<uint32_t>(i), 0});
		EXPECT_EQ(2049, list.GetAllocatedCount()) << "the next 1024 adds fit";
		EXPECT_EQ(1025, list.GetLength());

		// At length 1025 the need is 2050, one too many, so the list grows to 2050 + 1024 = 3074.
		list.Add(Record8{9, 9});
		EXPECT_EQ(3074, list.GetAllocatedCount());
		EXPECT_EQ(1026, list.GetLength());
		EXPECT_EQ(1u, list[0].a);
		// The loop's first item went to index 1, so index 1024 holds its last value, 1023.
		EXPECT_EQ(1023u, list[1024].a);
		EXPECT_EQ(9u, list[1025].b);
	}

	TEST(SafeList, NewItemsAreConstructed)
	{
		SafeList<Record8> list(3);
		EXPECT_EQ(3, list.GetAllocatedCount());
		EXPECT_EQ(0, list.GetLength());
		// Index 2 lies beyond the length but within the allocated items, which are constructed and
		// can be read.
		EXPECT_EQ(0u, list[2].a);

		// Items that cannot be moved bytewise survive growth.
		SafeList<std::string> names(1, L"Plugins");
		EXPECT_TRUE(names[0].empty());
		// Enough adds to force repeated growth. A string may point into itself, so a bytewise copy
		// would leave it pointing at the old block.
		for (int i = 0; i < 5000; ++i)
			names.Add("plugin number " + std::to_string(i));
		EXPECT_EQ("plugin number 0", names[0]);
		EXPECT_EQ("plugin number 4999", names[4999]);
		// The spare items behind the last added one must be constructed too.
		EXPECT_TRUE(names[names.GetAllocatedCount() - 1].empty());
	}

	TEST(SafeList, CloneHoldsOnlyTheUsedItems)
	{
		SafeList<Record8> list(1024, L"x");
		for (uint32_t i = 0; i < 3; ++i)
			list.Add(Record8{i + 10, i});
		// Makes sure there are spares, or the clone below could not show that it drops them.
		ASSERT_GT(list.GetAllocatedCount(), 1024);

		std::unique_ptr<SafeList<Record8>> copy(list.Clone());
		EXPECT_EQ(L"Unnamed", copy->Name);
		EXPECT_EQ(3, copy->GetAllocatedCount());
		EXPECT_EQ(3, copy->GetLength());
		EXPECT_EQ(12u, (*copy)[2].a);
	}

	TEST(SafeList, FailedAllocationsNameTheList)
	{
		try
		{
			SafeList<Record8> list(AbsurdCount, L"Enumeration");
			FAIL() << "allocation should fail";
		}
		catch (const Exception::OutOfMemory& ex)
		{
			EXPECT_EQ(L"Enumeration", ex.AllocDescription);
			// The search is case-sensitive, and this message begins with a small "called", unlike
			// the one from MakeRoomFor.
			EXPECT_NE(std::string::npos,
				Diagnostic(ex).find("called from 'SafeList::ctor' [length=" + std::to_string(AbsurdCount) + "]"));
		}

		SafeList<Record8> list(0, L"Growing");
		list.Add(Record8{5, 6});
		try
		{
			list.MakeRoomFor(AbsurdCount);
			FAIL() << "allocation should fail";
		}
		catch (const Exception::OutOfMemory& ex)
		{
			EXPECT_EQ(L"Growing", ex.AllocDescription);
			// The old length reported is the 1 item in use, not the 2049 allocated.
			EXPECT_NE(std::string::npos,
				Diagnostic(ex).find("Called from 'SafeList::MakeRoomFor' [oldlen=1] [newlen=" +
					std::to_string(AbsurdCount) + "]"));
		}
		EXPECT_EQ(2049, list.GetAllocatedCount());
		EXPECT_EQ(5u, list[0].a);
	}

	TEST(ScopedAlloc, AlignedBuffersAndEmptying)
	{
		// 1, 3 and 17 are no multiples of 16, so the alignment cannot simply follow from the size.
		for (size_t count : {1u, 3u, 17u, 4096u})
		{
			ScopedAlignedAlloc<uint8_t> buf(count);
			EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buf.GetPtr()) % 16) << count;
			EXPECT_EQ(count, buf.GetSize());
		}

		ScopedAlignedAlloc<uint8_t> buf(1);
		buf.Alloc(0);
		EXPECT_EQ(nullptr, buf.GetPtr());
		EXPECT_EQ(0u, buf.GetSize());
	}

	// Both kinds keep their contents over Resize, grown or shrunk.
	template <typename Buffer>
	void CheckResizeKeepsContents()
	{
		Buffer buf(8);
		for (int i = 0; i < 8; ++i)
			buf[i] = 100 + i;
		buf.Resize(50000);
		EXPECT_EQ(50000u, buf.GetSize());
		for (int i = 0; i < 8; ++i)
			EXPECT_EQ(100u + i, buf[i]);
		buf.Resize(3);
		EXPECT_EQ(102u, buf[2]);
		buf.Resize(0);
		EXPECT_EQ(nullptr, buf.GetPtr());
	}

	TEST(ScopedAlloc, ResizeKeepsContents)
	{
		CheckResizeKeepsContents<ScopedAlloc<uint32_t>>();
		CheckResizeKeepsContents<ScopedAlignedAlloc<uint32_t>>();

		ScopedAlignedAlloc<uint32_t> aligned(1);
		// Growth may move the block, and the new address has to be aligned as well.
		aligned.Resize(33);
		EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(aligned.GetPtr()) % 16);
	}

	struct FailureCase
	{
		bool aligned;
		bool resize;
		const wchar_t* description;
	};

	TEST(ScopedAlloc, FailuresNameTheOperation)
	{
		const FailureCase cases[] = {
			{false, false, L"ScopedAlloc"},
			{false, true, L"ScopedAlloc::Resize"},
			{true, false, L"ScopedAlignedAlloc"},
			{true, true, L"ScopedAlignedAlloc::Resize"},
		};
		// More bytes than a 32-bit process can ever get in one block.
		const size_t absurd = SIZE_MAX - 64;

		for (const FailureCase& c : cases)
		{
			// Fresh buffers for every case, since a failed Alloc empties the one it was called on.
			ScopedAlloc<uint8_t> plain(4);
			ScopedAlignedAlloc<uint8_t> aligned(4);
			// The cast gives both branches a common type. The calls then go through the base
			// class, yet the error must name the actual buffer class.
			ScopedAllocBase<uint8_t>& buf = c.aligned ? static_cast<ScopedAllocBase<uint8_t>&>(aligned) : plain;
			buf[0] = 7;
			try
			{
				if (c.resize)
					buf.Resize(absurd);
				else
					buf.Alloc(absurd);
				// Unlike FAIL, this does not leave the test, so the remaining cases still run.
				ADD_FAILURE() << "allocation should fail";
			}
			catch (const Exception::OutOfMemory& ex)
			{
				EXPECT_EQ(c.description, ex.AllocDescription);
				// The quotes are part of the search, so 'ScopedAlloc' does not match a message
				// naming 'ScopedAlloc::Resize'.
				EXPECT_NE(std::string::npos,
					Diagnostic(ex).find("'" + std::string(wxString(c.description).utf8_str()) + "'"));
			}
			if (c.resize)
			{
				EXPECT_EQ(4u, buf.GetSize()) << "a failed resize keeps the buffer";
				EXPECT_EQ(7, buf[0]);
			}
			else
			{
				EXPECT_EQ(0u, buf.GetSize()) << "a failed alloc leaves the buffer empty";
				EXPECT_EQ(nullptr, buf.GetPtr());
			}
		}

		// An element count whose byte size overflows fails the same way.
		ScopedAlloc<uint64_t> wide;
		// A quarter of SIZE_MAX times 8 bytes is about twice what size_t can hold.
		EXPECT_THROW(wide.Alloc(SIZE_MAX / 4), Exception::OutOfMemory);
	}
} // namespace
