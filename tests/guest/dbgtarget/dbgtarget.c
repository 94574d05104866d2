/* The debugger's target: a few small functions called from a loop that
 * ends, around it an endless one, and a global counter the calls change,
 * so a debugger can break, step into and over calls, stop at a function
 * with a condition on its argument, watch the counter being written and
 * run to the line after the inner loop. */

#include "kvconsole.h"

volatile unsigned dbg_counter;
volatile unsigned dbg_rounds;
volatile unsigned dbg_last;

__attribute__((noipa)) unsigned dbg_add(unsigned amount)
{
	dbg_counter += amount;
	return dbg_counter;
}

__attribute__((noipa)) unsigned dbg_check(unsigned value) { return value * 2 + 1; }

__attribute__((noipa)) void dbg_round_done(void) { dbg_rounds = dbg_rounds + 1; }

int main(void)
{
	kv_putline("dbgtarget running");
	for (;;)
	{
		for (unsigned i = 0; i < 6; ++i)
		{
			dbg_add(i);
			dbg_last = dbg_check(i);
		}
		dbg_round_done();
	}
	return 0;
}
