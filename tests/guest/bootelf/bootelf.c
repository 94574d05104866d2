/* The ELF a BIOS-shaped ROM boots from the host: prints through the EE
 * console, enters its own entry point once more (the emulator notes the
 * second arrival), then prints END. */

void _start(void);

static volatile unsigned passes;

static void putline(const char* text)
{
	volatile unsigned char* const txfifo = (volatile unsigned char*)0xB000F180;
	while (*text)
		*txfifo = (unsigned char)*text++;
	*txfifo = '\n';
}

int main(void)
{
	putline("hello from the booted ELF");
	if (passes++ == 0)
		_start();
	putline("END");
	for (;;)
		;
}
