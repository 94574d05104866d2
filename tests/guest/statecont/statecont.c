/* A long computation that prints as it goes: a table in EE RAM, a running
 * value in memory and a float accumulator, each step printing a
 * line. A run saved half-way and loaded again prints the same rest. */

#include "kvconsole.h"

#define TABLE_WORDS 1024
#define STEPS 32

int main(void)
{
	volatile unsigned* scratch = (volatile unsigned*)0x80210000;
	unsigned* table = (unsigned*)0x80200000; /* EE RAM: the ROM has no data section */
	float accumulator = 1.0f;
	unsigned seed = 0x12345678;

	kv_putline("statecont start");
	for (unsigned i = 0; i < TABLE_WORDS; ++i)
		table[i] = i * 0x9E3779B9u;
	scratch[0] = 0;
	for (unsigned step = 0; step < STEPS; ++step)
	{
		for (unsigned round = 0; round < 2; ++round)
		{
			for (unsigned i = 0; i < TABLE_WORDS; ++i)
			{
				seed = seed * 1103515245u + 12345u;
				table[i] ^= seed >> 7;
				scratch[0] += table[(i * 7 + step) % TABLE_WORDS];
			}
		}
		accumulator = accumulator * 1.5f + (float)(scratch[0] & 0xFF);
		if (accumulator > 1.0e6f)
			accumulator *= 0.001f;
		kv_puts("step ");
		kv_putdec(step);
		kv_puts(" ");
		kv_puthex(scratch[0]);
		kv_puts(" ");
		kv_puthex((unsigned)accumulator);
		kv_newline();
	}
	kv_putline("END");
	return 0;
}
