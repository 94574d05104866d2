/* The ELF a BIOS-shaped ROM boots from the host: prints through the EE
 * console and enters its own entry point once more (the emulator notes the
 * second arrival); the start code prints END after the second pass. */

void _start(void);
void kv_putline(const char* text);

static volatile unsigned passes;

int main(void)
{
	kv_putline("hello from the booted ELF");
	if (passes++ == 0)
		_start();
	return 0;
}
