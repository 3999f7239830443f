/* The bounded anchor: the whole job done as fast as its ordering and safety rules let a
 * program do it, one process, a few threads.
 *
 * What stays strictly one after another, in listing order, on one thread (the writer,
 * the main thread): the batch file's lines and the FILES.BBS appends.  The batch lines
 * are gathered in a buffer and written in large blocks; a failure at an entry writes
 * out the buffer up to and including that entry's MOVE line and ends the run, so the
 * files hold exactly the lines of the entries before it (and its MOVE line).
 *
 * Every call of the required floor stays: per found entry a stat and a getxattr of the
 * upload; FILES.BBS opened read-write, an fgetxattr, an exclusive lock, an fstat and a
 * 128-byte read of its tail; per move an open, an fstat and a shared lock of the source,
 * a rename that cannot replace and a close.  On top of them: the batch file TEMP.BAT,
 * and at the first found entry of each area a read of its whole FILES.BBS, which gives
 * the names it lists already; a name listed there (or appended by this run) gets no
 * second line.
 *
 * What runs side by side:
 *   - the probes (the listing cut into lines, the name looked up in the upload table, the
 *     stat and getxattr) run ahead of the writer on THREADS threads: the listing is cut
 *     into blocks, each block taken by one thread, its results published entry by
 *     entry; they only read;
 *   - the moves, after the whole scan has ended and the batch file is complete: THREADS
 *     threads take one destination area at a time and carry out its moves in listing
 *     order.
 *
 * bounded UPLOAD DOWNLOAD DESC_LEN [THREADS] < FMS.DIR   (THREADS: default 4), run in DIR/c.
 * Exit 0 when the job is done, 1 when a FILES.BBS or the batch file cannot be written. */
#define _GNU_SOURCE
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>

/* The upload directory, read once into a case-folded table (as the floor does). */
#define SLOTS (1u << 22)
static char *keys[SLOTS];
static unsigned hash(const char *s) { unsigned h = 2166136261u; while (*s) h = (h ^ (unsigned char)toupper(*s++)) * 16777619u; return h; }
static unsigned slot(const char *k) { unsigned i = hash(k) & (SLOTS - 1); while (keys[i] && strcasecmp(keys[i], k)) i = (i + 1) & (SLOTS - 1); return i; }

static const char *up, *dl;
static int desc_len;

/* ------------------------------------------------------------------ the probes */

/* A listing line whose name is in the upload table; state is set by its prober. */
enum { PENDING, PRESENT, ABSENT };
struct entry { const char *line; unsigned len, slot; _Atomic int state; };

/* The listing is cut into blocks of BLOCK bytes; a block holds the lines that start in
 * it (a line starts at the beginning or after a carriage return and the line feed that
 * may follow it).  A prober cuts its block into lines and publishes the block's entries
 * (ready), then probes them one by one (each entry's state). */
#define BLOCK (64u * 1024)
struct block { struct entry *entries; size_t count; _Atomic int ready; };

static const char *listing;
static size_t listing_size, block_count;
static struct block *blocks;
static _Atomic size_t next_block;

/* Where the first line starting at or after byte `at` begins (the listing's end if none). */
static size_t line_start_from(size_t at) {
  if (at == 0) return 0;
  if (at >= listing_size) return listing_size;
  const char *cr = memchr(listing + at - 1, '\r', listing_size - (at - 1));
  if (!cr) return listing_size;
  size_t p = (size_t)(cr - listing) + 1;
  if (p < listing_size && listing[p] == '\n') p++;
  return p;
}

static void cut_block(size_t index) {
  struct block *b = &blocks[index];
  size_t p = line_start_from(index * BLOCK), end = line_start_from((index + 1) * BLOCK);
  size_t cap = 64, n = 0;
  struct entry *e = malloc(cap * sizeof *e);
  while (p < end) {
    const char *line = listing + p, *cr = memchr(line, '\r', end - p);
    size_t len = cr ? (size_t)(cr - line) : end - p; /* the last line may lack its CR */
    p += len + (cr != NULL);
    if (cr && p < end && listing[p] == '\n') p++;
    if (len == 0 || line[len - 1] == '.') continue;
    char name[14]; size_t nl = len < 13 ? len : 13; memcpy(name, line, nl); name[nl] = 0;
    char *sp = strchr(name, ' '); if (sp) *sp = 0;
    unsigned i = slot(name); if (!keys[i]) continue;
    if (n == cap) e = realloc(e, (cap *= 2) * sizeof *e);
    e[n].line = line; e[n].len = (unsigned)len; e[n].slot = i;
    atomic_init(&e[n].state, PENDING);
    n++;
  }
  b->entries = e; b->count = n;
  atomic_store_explicit(&b->ready, 1, memory_order_release);
  /* the stat and getxattr of each found upload, in the block's order */
  char path[4096], xa[256];
  for (size_t k = 0; k < n; k++) {
    snprintf(path, sizeof path, "%s/%s", up, keys[e[k].slot]);
    struct stat st; int present = stat(path, &st) == 0;
    if (present) (void)getxattr(path, "user.DOSATTRIB", xa, sizeof xa);
    atomic_store_explicit(&e[k].state, present ? PRESENT : ABSENT, memory_order_release);
  }
}

static void *prober(void *unused) {
  (void)unused;
  size_t index;
  while ((index = atomic_fetch_add(&next_block, 1)) < block_count) cut_block(index);
  return NULL;
}

/* The writer waits for a prober's result (the probers run ahead, so it seldom does). */
static void await(_Atomic int *flag) {
  for (unsigned spins = 0; !atomic_load_explicit(flag, memory_order_acquire); spins++)
    if (spins > 64) sched_yield();
}

/* ------------------------------------------------------------------ the areas */

/* The names one area's FILES.BBS lists: upper-cased, at most 12 characters, in an
 * open-addressing set that doubles when half full. */
struct name { char text[12]; unsigned used; };
struct area {
  char dir[4];
  int visited;                 /* its FILES.BBS read whole already */
  struct name *names; size_t name_slots, name_count;
  unsigned *moves; size_t move_count, move_cap; /* upload slots, in listing order */
};
static struct area *areas;
static size_t area_count, area_cap;
static int *area_of; /* area index + 1 by the three bytes of its name; 0: not met yet */

static uint64_t name_hash(const char *t) {
  uint64_t a, b = 0; memcpy(&a, t, 8); memcpy(&b, t + 8, 4);
  uint64_t h = (a ^ (b << 17)) * 0x9E3779B97F4A7C15ull; return h ^ (h >> 29);
}

/* Answers 1 when the name was in the set, else adds it and answers 0. */
static int name_seen(struct area *a, const char *text) {
  if (2 * (a->name_count + 1) > a->name_slots) {
    size_t slots = a->name_slots ? 2 * a->name_slots : 64;
    struct name *grown = calloc(slots, sizeof *grown);
    for (size_t i = 0; i < a->name_slots; i++)
      if (a->names[i].used) {
        size_t j = name_hash(a->names[i].text) & (slots - 1);
        while (grown[j].used) j = (j + 1) & (slots - 1);
        grown[j] = a->names[i];
      }
    free(a->names); a->names = grown; a->name_slots = slots;
  }
  size_t j = name_hash(text) & (a->name_slots - 1);
  while (a->names[j].used) {
    if (!memcmp(a->names[j].text, text, 12)) return 1;
    j = (j + 1) & (a->name_slots - 1);
  }
  memcpy(a->names[j].text, text, 12); a->names[j].used = 1; a->name_count++;
  return 0;
}

/* The name a line begins with, upper-cased into 12 bytes padded with zeros; 0 when the
 * line begins with no name of 1 to 12 characters. */
static int name_key(const char *s, size_t len, char key[12]) {
  size_t n = 0;
  while (n < len && s[n] != ' ' && s[n] != '\t' && s[n] != '\r' && s[n] != '\n') n++;
  if (n == 0 || n > 12) return 0;
  memset(key, 0, 12);
  for (size_t i = 0; i < n; i++) key[i] = (char)toupper((unsigned char)s[i]);
  return 1;
}

static struct area *area_for(const char *dir) {
  unsigned k = (unsigned char)dir[0] | (unsigned char)dir[1] << 8 | (unsigned)(unsigned char)dir[2] << 16;
  if (area_of[k]) return &areas[area_of[k] - 1];
  if (area_count == area_cap) areas = realloc(areas, (area_cap = area_cap ? 2 * area_cap : 64) * sizeof *areas);
  struct area *a = &areas[area_count];
  memset(a, 0, sizeof *a); memcpy(a->dir, dir, 3);
  area_of[k] = (int)++area_count;
  return a;
}

/* The whole FILES.BBS (size bytes) read at the area's first found entry: its names. */
static int read_whole(int fd, off_t size, struct area *a) {
  char *text = malloc((size_t)size + 1);
  off_t got = 0;
  while (got < size) {
    ssize_t r = pread(fd, text + got, (size_t)(size - got), got);
    if (r < 0) { free(text); return -1; }
    if (r == 0) break;
    got += r;
  }
  for (const char *p = text, *end = text + got; p < end;) {
    const char *nl = memchr(p, '\n', (size_t)(end - p));
    size_t len = nl ? (size_t)(nl - p) : (size_t)(end - p);
    char key[12];
    if (name_key(p, len, key)) (void)name_seen(a, key);
    p += len + 1;
  }
  free(text);
  a->visited = 1;
  return 0;
}

/* ------------------------------------------------------------------ the batch file */

static int batch_fd;
static char *batch; static size_t batch_used;
#define BATCH_FLUSH (256u * 1024)

static int batch_write_out(void) {
  for (size_t done = 0; done < batch_used;) {
    ssize_t w = write(batch_fd, batch + done, batch_used - done);
    if (w < 0) return -1;
    done += (size_t)w;
  }
  batch_used = 0;
  return 0;
}

/* A failure at an entry: the lines before it (and its MOVE line) stay, the run ends. */
static int fail(const char *what) {
  perror(what);
  (void)batch_write_out();
  close(batch_fd);
  return 1;
}

/* ------------------------------------------------------------------ the moves */

static _Atomic size_t next_area;

static void *mover(void *unused) {
  (void)unused;
  char path[4096], dest[4096];
  size_t index;
  while ((index = atomic_fetch_add(&next_area, 1)) < area_count) {
    struct area *a = &areas[index];
    for (size_t k = 0; k < a->move_count; k++) {
      const char *host = keys[a->moves[k]];
      snprintf(path, sizeof path, "%s/%s", up, host);
      snprintf(dest, sizeof dest, "%s/%s/%s", dl, a->dir, host);
      int sfd = open(path, O_RDONLY | O_CLOEXEC);
      if (sfd < 0) continue; /* gone: moved by an earlier line naming it too */
      struct stat st; fstat(sfd, &st); flock(sfd, LOCK_SH | LOCK_NB);
      (void)renameat2(AT_FDCWD, path, AT_FDCWD, dest, RENAME_NOREPLACE);
      close(sfd);
    }
  }
  return NULL;
}

/* ------------------------------------------------------------------ the run */

int main(int argc, char **argv) {
  if (argc < 4) { fprintf(stderr, "bounded UPLOAD DOWNLOAD DESC_LEN [THREADS] < FMS.DIR\n"); return 2; }
  up = argv[1]; dl = argv[2]; desc_len = atoi(argv[3]);
  int threads = argc > 4 ? atoi(argv[4]) : 4;
  if (threads < 1) threads = 1;

  DIR *d = opendir(up); struct dirent *e;
  if (!d) { perror(up); return 1; }
  while ((e = readdir(d))) if (e->d_type == DT_REG) { unsigned i = slot(e->d_name); keys[i] = strdup(e->d_name); }
  closedir(d);

  /* The listing: mapped when it is a file, else read whole. */
  struct stat st;
  if (fstat(0, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    listing_size = (size_t)st.st_size;
    void *m = mmap(NULL, listing_size, PROT_READ, MAP_PRIVATE, 0, 0);
    if (m == MAP_FAILED) { perror("mmap"); return 1; }
    madvise(m, listing_size, MADV_SEQUENTIAL);
    listing = m;
  } else {
    size_t cap = 1 << 20; char *buf = malloc(cap); ssize_t r;
    while ((r = read(0, buf + listing_size, cap - listing_size)) > 0)
      if ((listing_size += (size_t)r) == cap) buf = realloc(buf, cap *= 2);
    listing = buf;
  }

  /* The batch file is emptied before the scan; it is complete before any move. */
  batch_fd = open("TEMP.BAT", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (batch_fd < 0) { perror("TEMP.BAT"); return 1; }
  batch = malloc(BATCH_FLUSH + 8192);
  area_of = calloc(1u << 24, sizeof *area_of);

  block_count = listing_size / BLOCK + 1;
  blocks = calloc(block_count, sizeof *blocks);
  /* No more probers than blocks, no more movers than areas: a thread costs its start. */
  int probing = (size_t)threads < block_count ? threads : (int)block_count;
  pthread_t probers[probing];
  for (int t = 0; t < probing; t++) pthread_create(&probers[t], NULL, prober, NULL);

  /* The writer: every found entry in listing order. */
  char path[4096], out[1024], xa[256], tail[128];
  for (size_t bi = 0; bi < block_count; bi++) {
    struct block *b = &blocks[bi];
    await(&b->ready);
    for (size_t k = 0; k < b->count; k++) {
      struct entry *en = &b->entries[k];
      await(&en->state);
      if (atomic_load_explicit(&en->state, memory_order_acquire) != PRESENT) continue;
      const char *line = en->line; size_t len = en->len;
      /* the area: the line's last three characters (the whole line when shorter) */
      char dir[3] = {0};
      memcpy(dir, len >= 3 ? line + len - 3 : line, len >= 3 ? 3 : len);
      struct area *a = area_for(dir);
      /* the MOVE line: the 13-character name field, ten blanks, the area */
      size_t field = len < 13 ? len : 13;
      int m = snprintf(batch + batch_used, 8192, "MOVE %s\\%.*s          %s\\%s\r\n",
                       up, (int)field, line, dl, a->dir);
      if (m < 0 || m >= 8192) return fail("TEMP.BAT");
      batch_used += (size_t)m;
      if (batch_used >= BATCH_FLUSH && batch_write_out() < 0) return fail("TEMP.BAT");
      /* the FILES.BBS line, when the area does not list the name yet */
      snprintf(path, sizeof path, "%s/%s/FILES.BBS", dl, a->dir);
      int fd = open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) return fail(path);
      (void)fgetxattr(fd, "user.DOSATTRIB", xa, sizeof xa);
      struct stat fs;
      if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &fs) != 0) return fail(path);
      if (fs.st_size > 0) {
        off_t at = fs.st_size > 128 ? fs.st_size - 128 : 0;
        if (pread(fd, tail, sizeof tail, at) < 0) return fail(path);
      }
      if (!a->visited && read_whole(fd, fs.st_size, a) < 0) return fail(path);
      char key[12];
      if (!name_key(line, field, key) || !name_seen(a, key)) {
        size_t dn = len > 33 ? len - 33 : 0; if (dn > (size_t)desc_len) dn = (size_t)desc_len;
        int n = snprintf(out, sizeof out, "%.*s %.*s\r\n", (int)field, line, (int)dn, line + 33);
        if (write(fd, out, (size_t)n) != n) return fail(path);
      }
      close(fd);
      if (a->move_count == a->move_cap)
        a->moves = realloc(a->moves, (a->move_cap = a->move_cap ? 2 * a->move_cap : 16) * sizeof *a->moves);
      a->moves[a->move_count++] = en->slot;
    }
  }
  for (int t = 0; t < probing; t++) pthread_join(probers[t], NULL);
  if (batch_write_out() < 0 || close(batch_fd) != 0) { perror("TEMP.BAT"); return 1; }

  /* The scan has ended: the moves, one destination area per thread at a time. */
  int moving = (size_t)threads < area_count ? threads : (int)area_count;
  pthread_t movers[moving > 0 ? moving : 1];
  for (int t = 0; t < moving; t++) pthread_create(&movers[t], NULL, mover, NULL);
  for (int t = 0; t < moving; t++) pthread_join(movers[t], NULL);
  return 0;
}
