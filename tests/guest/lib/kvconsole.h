/* The EE console helpers for guest programs in C: crt0.S in a ROM,
 * elfconsole.c in an ELF. */
#ifndef KV_GUEST_CONSOLE_H
#define KV_GUEST_CONSOLE_H

void kv_puts(const char* text);    /* text without its line end */
void kv_putline(const char* text); /* text, then a line end */
void kv_puthex(unsigned value);    /* eight hexadecimal digits */
void kv_putdec(unsigned value);
void kv_newline(void);

#endif
