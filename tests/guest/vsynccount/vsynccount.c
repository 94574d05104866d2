/* A computation long enough for several vsyncs, printing as it goes, then
 * the halfword at 0x00210100, which nothing in the program writes after
 * clearing it: a per-vsync cheat that adds to it shows how many vsyncs
 * applied it. */

#include "kvconsole.h"

#define TABLE_WORDS 1024
#define STEPS 640

static unsigned table[TABLE_WORDS];

int main(void)
{
	volatile unsigned short* counter = (volatile unsigned short*)0x80210100;
	unsigned seed = 0x2468ace1;
	unsigned sum = 0;

	*counter = 0;
	kv_putline("vsynccount start");
	for (unsigned step = 0; step < STEPS; ++step)
	{
		for (unsigned round = 0; round < 2; ++round)
		{
			for (unsigned i = 0; i < TABLE_WORDS; ++i)
			{
				seed = seed * 1103515245u + 12345u;
				table[i] ^= seed >> 9;
				sum += table[(i * 5 + step) % TABLE_WORDS];
			}
		}
		if (step % 16 != 15)
			continue;
		kv_puts("step ");
		kv_putdec(step);
		kv_puts(" ");
		kv_puthex(sum);
		kv_newline();
	}
	kv_puts("count ");
	kv_puthex(*counter);
	kv_newline();
	kv_putline("END");
	return 0;
}
