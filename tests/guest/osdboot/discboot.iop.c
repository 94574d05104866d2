/* The disc half of osdboot's IOP side: finds the boot ELF on the disc in the
 * drive and reads it into IOP RAM the way console software does, through the
 * drive's registers (N-command 0x06 with its parameter block, the ready
 * register, the drive's interrupt line in I_STAT and its acknowledgement) and
 * IOP DMA channel 3. It walks ISO9660 from the primary volume descriptor;
 * the menu's boot takes the ELF's name from SYSTEM.CNF's BOOT2 line.
 *
 * Runs from ROM: no writable globals, everything lives on the stack. Every
 * wait is bounded and every failure prints one "osdboot: ..." line. */

typedef unsigned char u8;
typedef unsigned int u32;

#define CDVD ((volatile u8*)0xBF402000)
#define CDVD_NCOMMAND 0x04
#define CDVD_NREADY 0x05 /* written: the next parameter byte */
#define CDVD_ERROR 0x06
#define CDVD_ACK 0x08 /* written: clears these interrupt-reason bits */
#define CDVD_DISC_TYPE 0x0F
#define CDVD_READY 0x40
#define CDVD_REASON_DONE 0x02
#define NCMD_READ 0x06

#define I_STAT (*(volatile u32*)0xBF801070)
#define ISTAT_CDVD 0x04
#define ISTAT_DMA 0x08
#define DMA3_MADR (*(volatile u32*)0xBF8010B0)
#define DMA3_BCR (*(volatile u32*)0xBF8010B4)

#define SECTOR 2048
#define CHUNK_SECTORS 64 /* per read command */
#define READ_RETRIES 2
#define WAIT_POLLS 0x00400000 /* beyond a spin-up with a long seek */
#define DESCRIPTOR_SCAN 32    /* volume descriptors looked at from sector 16 */
#define DIRECTORY_SECTORS 64  /* most of one directory that is searched */
#define NAME_MAX 256
#define CNF_MAX (2 * SECTOR)

void kv_iop_puts(const char* text);
void kv_iop_putline(const char* text);
void kv_iop_puthex(u32 value);

struct iso_entry
{
	u32 lba;
	u32 size;
	u32 is_dir;
};

static void fail(const char* before, const char* name, const char* after)
{
	kv_iop_puts("osdboot: ");
	kv_iop_puts(before);
	if (name)
		kv_iop_puts(name);
	kv_iop_putline(after);
}

static void fail_sector(const char* what, u32 sector)
{
	kv_iop_puts("osdboot: ");
	kv_iop_puts(what);
	kv_iop_puts(" sector 0x");
	kv_iop_puthex(sector);
	kv_iop_putline("");
}

static u32 le32(const u8* p)
{
	return p[0] | (p[1] << 8) | (p[2] << 16) | ((u32)p[3] << 24);
}

static u32 le16(const u8* p)
{
	return p[0] | (p[1] << 8);
}

static int wait_for(volatile u8* reg, u8 mask)
{
	for (u32 polls = 0; polls < WAIT_POLLS; polls++)
		if (*reg & mask)
			return 1;
	return 0;
}

static void param32(u32 value)
{
	for (int i = 0; i < 4; i++)
		CDVD[CDVD_NREADY] = (u8)(value >> (8 * i));
}

/* count (1..CHUNK_SECTORS) 2048-byte sectors from lsn into dest, which has room for them all. */
static int read_sectors(u32 lsn, u32 count, u8* dest)
{
	if (!wait_for(CDVD + CDVD_NREADY, CDVD_READY))
	{
		fail_sector("the drive is not ready to read", lsn);
		return 0;
	}
	I_STAT = ~(u32)(ISTAT_CDVD | ISTAT_DMA);
	DMA3_MADR = (u32)dest & 0x1FFFFF;
	DMA3_BCR = (count << 16) | (SECTOR / 4);
	param32(lsn);
	param32(count);
	CDVD[CDVD_NREADY] = READ_RETRIES;
	CDVD[CDVD_NREADY] = 0; /* spindle control */
	CDVD[CDVD_NREADY] = 0; /* 2048-byte data blocks */
	CDVD[CDVD_NCOMMAND] = NCMD_READ;

	u32 polls = 0;
	while (!(I_STAT & ISTAT_CDVD) && polls < WAIT_POLLS)
		polls++;
	if (!(I_STAT & ISTAT_CDVD))
	{
		fail_sector("the drive did not finish reading", lsn);
		return 0;
	}
	CDVD[CDVD_ACK] = CDVD_REASON_DONE;
	I_STAT = ~(u32)(ISTAT_CDVD | ISTAT_DMA);
	if (CDVD[CDVD_ERROR] != 0)
	{
		fail_sector("the drive reported a read error at", lsn);
		return 0;
	}
	return 1;
}

static u8 upper(u8 c)
{
	return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

/* Name lengths without a ";version". */
static u32 without_version(const u8* name, u32 length)
{
	for (u32 i = 0; i < length; i++)
		if (name[i] == ';')
			return i;
	return length;
}

static int same_name(const u8* record, u32 record_length, const u8* part, u32 part_length)
{
	record_length = without_version(record, record_length);
	part_length = without_version(part, part_length);
	if (record_length != part_length)
		return 0;
	for (u32 i = 0; i < part_length; i++)
		if (upper(record[i]) != upper(part[i]))
			return 0;
	return 1;
}

static void parse_record(const u8* record, struct iso_entry* out)
{
	out->lba = le32(record + 2);
	out->size = le32(record + 10);
	out->is_dir = (record[25] & 2) != 0;
}

/* 1 found, 0 absent, -1 a read failed (already reported). */
static int find_in_directory(const struct iso_entry* dir, const u8* part, u32 part_length, u8* sector,
	struct iso_entry* out)
{
	u32 sectors = (dir->size + SECTOR - 1) / SECTOR;
	if (sectors > DIRECTORY_SECTORS)
		sectors = DIRECTORY_SECTORS;
	for (u32 s = 0; s < sectors; s++)
	{
		if (!read_sectors(dir->lba + s, 1, sector))
			return -1;
		/* A zero length pads the rest of the sector; a record that does not fit ends it too. */
		for (u32 at = 0; at + 34 <= SECTOR;)
		{
			const u32 length = sector[at];
			const u32 name_length = sector[at + 32];
			if (length < 34 || at + length > SECTOR || 33 + name_length > length)
				break;
			if (same_name(sector + at + 33, name_length, part, part_length))
			{
				parse_record(sector + at, out);
				return 1;
			}
			at += length;
		}
	}
	return 0;
}

/* The root directory from the primary volume descriptor. */
static int find_root(u8* sector, struct iso_entry* root)
{
	for (u32 lsn = 16; lsn < 16 + DESCRIPTOR_SCAN; lsn++)
	{
		if (!read_sectors(lsn, 1, sector))
			return 0;
		if (sector[1] != 'C' || sector[2] != 'D' || sector[3] != '0' || sector[4] != '0' || sector[5] != '1')
			break;
		if (sector[0] == 1)
		{
			parse_record(sector + 156, root);
			return 1;
		}
		if (sector[0] == 255)
			break;
	}
	fail("the disc is not ISO9660", 0, "");
	return 0;
}

/* "cdrom0:\DIR\NAME.EXT;1" ('\' or '/' between folders): 1 found, 0 absent, -1 failed. */
static int find_file(const char* path, u8* sector, struct iso_entry* out)
{
	struct iso_entry dir;
	if (!find_root(sector, &dir))
		return -1;
	const u8* p = (const u8*)path + 7; /* after "cdrom0:" */
	for (;;)
	{
		while (*p == '\\' || *p == '/')
			p++;
		u32 length = 0;
		while (p[length] && p[length] != '\\' && p[length] != '/')
			length++;
		if (length == 0)
			return 0;
		const int found = find_in_directory(&dir, p, length, sector, out);
		if (found <= 0)
			return found;
		p += length;
		while (*p == '\\' || *p == '/')
			p++;
		if (*p == 0)
			return !out->is_dir;
		if (!out->is_dir)
			return 0;
		dir = *out;
	}
}

/* The whole file into dest (capacity bytes): its size, or -1. */
static int read_file(const struct iso_entry* file, const char* name, u8* dest, u32 capacity)
{
	const u32 sectors = file->size / SECTOR + (file->size % SECTOR != 0);
	if (file->size > capacity || sectors * SECTOR > capacity)
	{
		fail("", name, " is too large to load");
		return -1;
	}
	for (u32 done = 0; done < sectors;)
	{
		const u32 count = sectors - done < CHUNK_SECTORS ? sectors - done : CHUNK_SECTORS;
		if (!read_sectors(file->lba + done, count, dest + done * SECTOR))
			return -1;
		done += count;
	}
	return (int)file->size;
}

static int starts_with(const char* text, const char* prefix)
{
	while (*prefix)
		if (*text++ != *prefix++)
			return 0;
	return 1;
}

static int is_space(u8 c)
{
	return c == ' ' || c == '\t';
}

/* The value of the last "BOOT2 = value" line into boot (NAME_MAX bytes); 0 when there is none. */
static int boot2_of(const u8* text, u32 size, char* boot)
{
	int found = 0;
	for (u32 at = 0; at < size;)
	{
		u32 end = at;
		while (end < size && text[end] != '\n' && text[end] != '\r' && text[end] != 0)
			end++;
		u32 key = at;
		while (key < end && is_space(text[key]))
			key++;
		u32 equals = key;
		while (equals < end && text[equals] != '=')
			equals++;
		u32 key_end = equals;
		while (key_end > key && is_space(text[key_end - 1]))
			key_end--;
		if (equals < end && key_end - key == 5 && starts_with((const char*)text + key, "BOOT2"))
		{
			u32 value = equals + 1;
			while (value < end && is_space(text[value]))
				value++;
			u32 value_end = end;
			while (value_end > value && is_space(text[value_end - 1]))
				value_end--;
			u32 n = 0;
			for (; value + n < value_end && n < NAME_MAX - 1; n++)
				boot[n] = text[value + n];
			boot[n] = 0;
			found = 1;
		}
		at = end + 1;
	}
	return found;
}

static int is_elf(const u8* elf, u32 size)
{
	if (size < 52 || elf[0] != 0x7F || elf[1] != 'E' || elf[2] != 'L' || elf[3] != 'F' || elf[4] != 1 || elf[5] != 1)
		return 0;
	const u32 phoff = le32(elf + 28);
	const u32 phentsize = le16(elf + 42);
	const u32 phnum = le16(elf + 44);
	if (le16(elf + 18) != 8 || phentsize != 32 || phoff > size || phnum > (size - phoff) / 32)
		return 0;
	for (u32 i = 0; i < phnum; i++)
	{
		const u8* ph = elf + phoff + i * 32;
		const u32 offset = le32(ph + 4);
		const u32 filesz = le32(ph + 16);
		if (le32(ph) == 1 && (offset > size || filesz > size - offset || filesz > le32(ph + 20)))
			return 0;
	}
	return 1;
}

/* The ELF named by name ("cdrom0:..."), or by SYSTEM.CNF's BOOT2 line for
 * any other name (the menu boots the disc), into dest: its size, or -1. */
int osd_disc_boot(const char* asked, u8* dest, u32 capacity)
{
	u8 sector[SECTOR];
	char boot[NAME_MAX];
	struct iso_entry file;

	u32 n = 0;
	for (; asked[n] && n < NAME_MAX - 1; n++)
		boot[n] = asked[n];
	boot[n] = 0;
	const char* name = boot;

	if (CDVD[CDVD_DISC_TYPE] == 0)
	{
		fail("no disc in the drive", 0, "");
		return -1;
	}
	if (!starts_with(boot, "cdrom0:"))
	{
		const int found = find_file("cdrom0:\\SYSTEM.CNF;1", sector, &file);
		if (found < 0)
			return -1;
		if (found == 0)
		{
			fail("no SYSTEM.CNF on the disc", 0, "");
			return -1;
		}
		u8 text[CNF_MAX];
		const u32 size = file.size < CNF_MAX ? file.size : CNF_MAX;
		const struct iso_entry head = {file.lba, size, 0};
		if (read_file(&head, "SYSTEM.CNF", text, CNF_MAX) < 0)
			return -1;
		if (!boot2_of(text, size, boot))
		{
			fail("SYSTEM.CNF has no BOOT2 line", 0, "");
			return -1;
		}
		if (!starts_with(boot, "cdrom0:"))
		{
			fail("SYSTEM.CNF's BOOT2 names no cdrom0: file: ", boot, "");
			return -1;
		}
	}

	const int found = find_file(name, sector, &file);
	if (found < 0)
		return -1;
	if (found == 0)
	{
		fail("", name, " is not on the disc");
		return -1;
	}
	const int size = read_file(&file, name, dest, capacity);
	if (size < 0)
		return -1;
	if (!is_elf(dest, (u32)size))
	{
		fail("", name, " is not an ELF");
		return -1;
	}
	return size;
}
