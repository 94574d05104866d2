// The machine's event sources: every unit's source is registered with the
// scheduler at start-up, once, and the scheduler refuses a second claim on
// a source or one past its word.

#include "scheduler/EeEventScheduler.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	void noHandler() {}
} // namespace

TEST(EeEventSources, EveryUnitSourceIsRegisteredAtStartUp)
{
	// The registration comes with the event test: a program that can run it has every source.
	void (*volatile eventTest)() = &eeEventTestInterp;
	(void)eventTest;

	const struct
	{
		unsigned source;
		const char* name;
	} expected[] = {
		{EeEvent_Vif0Dma, "VIF0 DMA"},
		{EeEvent_Vif1Dma, "VIF1 DMA"},
		{EeEvent_GifDma, "GIF DMA"},
		{EeEvent_FromIpuDma, "fromIPU DMA"},
		{EeEvent_ToIpuDma, "toIPU DMA"},
		{EeEvent_Sif0Dma, "SIF0 DMA"},
		{EeEvent_Sif1Dma, "SIF1 DMA"},
		{EeEvent_Sif2Dma, "SIF2 DMA"},
		{EeEvent_FromSprDma, "fromSPR DMA"},
		{EeEvent_ToSprDma, "toSPR DMA"},
		{EeEvent_Vif1Mfifo, "VIF1 MFIFO"},
		{EeEvent_GifMfifo, "GIF MFIFO"},
		{EeEvent_Vif0VuFinish, "VIF0 VU finish"},
		{EeEvent_Vif1VuFinish, "VIF1 VU finish"},
	};
	unsigned registered = 0;
	for (const auto& e : expected)
	{
		SCOPED_TRACE(e.name);
		const char* name = eeEventSourceName(e.source);
		ASSERT_NE(name, nullptr);
		EXPECT_EQ(std::string(name), e.name);
		registered |= 1u << e.source;
	}
	for (unsigned source = 0; source < EeEventSourceLimit; ++source)
	{
		if (registered & (1u << source))
			continue;
		EXPECT_EQ(eeEventSourceName(source), nullptr) << "source " << source;
	}
	EXPECT_EQ(eeEventSourceName(EeEventSourceLimit), nullptr);
}

TEST(EeEventSources, RegistrationRefusesTakenAndOutOfRangeSources)
{
	EXPECT_FALSE(eeRegisterEventSource(EeEvent_GifDma, "second GIF", noHandler));
	EXPECT_EQ(std::string(eeEventSourceName(EeEvent_GifDma)), "GIF DMA");
	EXPECT_FALSE(eeRegisterEventSource(EeEventSourceLimit, "past the word", noHandler));
	EXPECT_FALSE(eeRegisterEventSource(31, nullptr, noHandler));
	EXPECT_FALSE(eeRegisterEventSource(31, "no handler", nullptr));
	EXPECT_EQ(eeEventSourceName(31), nullptr);
}
