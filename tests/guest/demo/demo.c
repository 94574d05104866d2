/* The built-in demo: a greeting with the CPU's PRId and the primes below
 * 100, computed by the guest and printed through the EE console. */

#include "kvconsole.h"

static unsigned read_prid(void)
{
	unsigned prid;
	__asm__ volatile("mfc0 %0, $15"
					 : "=r"(prid));
	return prid;
}

int main(void)
{
	kv_putline("Hello from the KOLVO demo ROM");
	kv_puts("EE PRId: 0x");
	kv_puthex(read_prid());
	kv_newline();

	unsigned char composite[100];
	for (unsigned i = 0; i < 100; ++i)
		composite[i] = 0;
	kv_puts("Primes below 100:");
	unsigned count = 0;
	for (unsigned n = 2; n < 100; ++n)
	{
		if (composite[n])
			continue;
		++count;
		kv_puts(" ");
		kv_putdec(n);
		for (unsigned m = n * n; m < 100; m += n)
			composite[m] = 1;
	}
	kv_newline();
	kv_puts("That makes ");
	kv_putdec(count);
	kv_putline(" primes.");
	return 0;
}
