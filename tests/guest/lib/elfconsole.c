/* The EE console helpers of the ROM reset code, for programs built as ELFs:
 * text goes byte by byte to the debug-output register. */

#define SIO_TXFIFO ((volatile unsigned char*)0xB000F180)

void kv_puts(const char* text)
{
	while (*text)
		*SIO_TXFIFO = (unsigned char)*text++;
}

void kv_newline(void)
{
	*SIO_TXFIFO = '\n';
}

void kv_putline(const char* text)
{
	kv_puts(text);
	kv_newline();
}

void kv_puthex(unsigned value)
{
	for (int shift = 28; shift >= 0; shift -= 4)
		*SIO_TXFIFO = (unsigned char)"0123456789abcdef"[(value >> shift) & 15];
}

void kv_putdec(unsigned value)
{
	char digits[10];
	int n = 0;
	do
	{
		digits[n++] = (char)('0' + value % 10);
		value /= 10;
	} while (value);
	while (n)
		*SIO_TXFIFO = (unsigned char)digits[--n];
}
