#pragma once

// Reads the GS ring as the GS thread would, for tests that run without the
// thread: each entry is consumed (path bytes released, the PATH1 pack queue
// popped) and handed back with the bytes a path packet carried.

#include "gs/Gif.h"
#include "gs/MTGS.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace KvTest
{
	typedef std::vector<uint8_t> Bytes;

	struct Posted
	{
		uint32_t command, w1, w2, w3;
		Bytes bytes;
	};

	// Consumes everything queued.
	inline std::vector<Posted> Drain()
	{
		MtgsThread& mtgs = GetMtgs();
		std::vector<Posted> out;
		while (mtgs.ringReadPos != mtgs.ringWritePos)
		{
			const uint32_t* e = gsRing.ringEntries[mtgs.ringReadPos];
			Posted p = {e[0], e[1], e[2], e[3], {}};
			if (e[0] == GsRingPathPacket && e[3] < 3)
			{
				GifPath& path = gifUnit.path[e[3]];
				if (e[1] != 0xFFFFFFFF)
					p.bytes.assign(path.buffer + e[1], path.buffer + e[1] + e[2]);
				path.gsReadBytes -= int32_t(e[2]);
			}
			else if (e[0] == GsRingMtvuPacket)
			{
				GifPath& path = gifUnit.path[0];
				const GsPack pack = path.FrontMtvuPacket();
				p.bytes.assign(path.buffer + pack.offset, path.buffer + pack.offset + pack.size);
				path.gsReadBytes -= int32_t(pack.size) + pack.extraReadBytes;
				path.PopMtvuPacket();
			}
			out.push_back(p);
			mtgs.ringReadPos = (mtgs.ringReadPos + 1) & GsRingMask;
		}
		return out;
	}

	// The bytes that reached the GS, in order, with their path (blank packets carry none).
	inline std::vector<std::pair<uint32_t, Bytes>> Sent(const std::vector<Posted>& posted)
	{
		std::vector<std::pair<uint32_t, Bytes>> sent;
		for (const Posted& p : posted)
			if ((p.command == GsRingPathPacket && p.w1 != 0xFFFFFFFF) || p.command == GsRingMtvuPacket)
				sent.push_back({p.w3, p.bytes});
		return sent;
	}

	// Everything that reached the GS for one path, joined.
	inline Bytes SentOn(const std::vector<Posted>& posted, uint32_t path)
	{
		Bytes all;
		for (auto& s : Sent(posted))
			if (s.first == path)
				all.insert(all.end(), s.second.begin(), s.second.end());
		return all;
	}
} // namespace KvTest
