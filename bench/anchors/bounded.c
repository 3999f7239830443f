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
 * second line; and at that first found entry a read of the area's directory to its end,
 * which alone shows a name taken there in another case: an upload whose name its area
 * holds gets neither line and stays.  What the run shows goes to standard output as a
 * redirected run of the job shows it (the settings of KORVAN.CFG, then a spinner frame
 * on a line of its own before each listing line); the batch file's MOVE lines name the
 * directories as KORVAN.CFG does; the current directory is locked for the run, TEMP.BAT
 * is made anew at the start and removed at the end.  The upload and download
 * directories, and each area's directory from its first found entry on, are held open,
 * so that a file in them is named by its last component alone (fstatat, openat,
 * renameat2); getxattr, which takes no directory, gets the whole path.
 *
 * What runs side by side:
 *   - the probes (the listing cut into lines, the name looked up in the upload table, the
 *     stat and getxattr) run ahead of the writer on THREADS threads: the listing is cut
 *     into blocks, each block taken by one thread, its results published entry by
 *     entry; they only read;
 *   - once a prober has no block left, it builds the set of names of each FILES.BBS
 *     the writer has read whole; until an area's set is ready the writer looks for a
 *     name in the text it read;
 *   - the moves, after the whole scan has ended and the batch file is complete: THREADS
 *     threads take one destination area at a time and carry out its moves in listing
 *     order.
 * Threads only where they pay: no probers on a listing shorter than PROBE_THREADS_FROM
 * blocks (the writer probes each block itself), no movers for fewer than
 * MOVE_THREADS_FROM moves (this thread makes them).
 *
 * bounded UPLOAD DOWNLOAD DESC_LEN [THREADS] < FMS.DIR   (THREADS: default 4), run in DIR/c.
 * With BOUNDED_INTERPRETER in the environment the moves are made by a second program,
 * as the design has them (see interpret below): the "bounded, two programs" anchor.  It
 * moves as it reads the batch file and writes one line per move, in batch order, once
 * that move's outcome is known, and then this
 * program reads the upload directory again and tells each planned upload still there.
 * Exit 0 when the job is done, 2 when an upload did not move, 1 when an area, its
 * FILES.BBS or the batch file cannot be opened or written (the moves are then not
 * made). */
#define _GNU_SOURCE
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <malloc.h>
#include <fcntl.h>
#include <sys/syscall.h>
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
#include <sys/wait.h>
#include <spawn.h>

/* The upload directory, read once into a case-folded table (as the floor does), sized
 * to the directory (twice its entries, at least 1024 slots): filling it touches no more
 * memory than the names need. */
static char **keys;
static unsigned mask;
static unsigned hash(const char *s) { unsigned h = 2166136261u; while (*s) h = (h ^ (unsigned char)toupper(*s++)) * 16777619u; return h; }
static unsigned slot(const char *k) { unsigned i = hash(k) & mask; while (keys[i] && strcasecmp(keys[i], k)) i = (i + 1) & mask; return i; }

/* Threads only where they pay: below these sizes a thread's start and its hand-offs
 * cost more than the work it takes over (measured on tmpfs and ext4; see README). */
#ifndef PROBE_THREADS_FROM
#define PROBE_THREADS_FROM 24 /* blocks of the listing (1.5 MiB, some 15,000 lines) */
#endif
#ifndef MOVE_THREADS_FROM
#define MOVE_THREADS_FROM 250 /* moves */
#endif

static const char *up, *dl;
static char dos_up[256], dos_dl[256]; /* the same two directories as KORVAN.CFG names them */
static int up_fd, dl_fd; /* the upload and download directories, held open for the *at calls */
static int desc_len;
static int passed_over; /* an upload passed over: its name is taken in its area */

/* The upload and download directories held open, and the upload directory read into
 * the table of uploads. */
static int open_trees(void) {
  up_fd = open(up, O_PATH | O_DIRECTORY | O_CLOEXEC);
  dl_fd = open(dl, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (up_fd < 0 || dl_fd < 0) { perror(up_fd < 0 ? up : dl); return 1; }
  DIR *d = opendir(up); struct dirent *e;
  if (!d) { perror(up); return 1; }
  char **names = NULL; size_t count = 0, room = 0;
  while ((e = readdir(d))) if (e->d_type == DT_REG) {
    if (count == room && !(names = realloc(names, (room = room ? 2 * room : 1024) * sizeof *names))) return 1;
    names[count++] = strdup(e->d_name);
  }
  closedir(d);
  unsigned slots = 1024; while (slots < 2 * count) slots <<= 1;
  mask = slots - 1;
  if (!(keys = calloc(slots, sizeof *keys))) return 1;
  for (size_t j = 0; j < count; j++) keys[slot(names[j])] = names[j];
  free(names);
  return 0;
}


/* ------------------------------------------------------------------ the probes */

/* A listing line whose name is in the upload table; state is set by its prober. */
enum { PENDING, PRESENT, ABSENT };
struct entry { const char *line; unsigned len, slot, number; _Atomic int state; };
/* number: the line's place in its block, from 1 */

/* The listing is cut into blocks of BLOCK bytes; a block holds the lines that start in
 * it (a line starts at the beginning or after a carriage return and the line feed that
 * may follow it).  A prober cuts its block into lines and publishes the block's entries
 * (ready), then probes them one by one (each entry's state). */
#define BLOCK (64u * 1024)
struct block { struct entry *entries; size_t count, lines; _Atomic int ready; };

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
  size_t cap = 64, n = 0, lines = 0;
  struct entry *e = malloc(cap * sizeof *e);
  while (p < end) {
    const char *line = listing + p, *cr = memchr(line, '\r', end - p);
    size_t len = cr ? (size_t)(cr - line) : end - p; /* the last line may lack its CR */
    p += len + (cr != NULL);
    if (cr && p < end && listing[p] == '\n') p++;
    lines++;
    if (len == 0 || line[len - 1] == '.') continue;
    char name[14]; size_t nl = len < 13 ? len : 13; memcpy(name, line, nl); name[nl] = 0;
    char *sp = strchr(name, ' '); if (sp) *sp = 0;
    unsigned i = slot(name); if (!keys[i]) continue;
    if (n == cap) e = realloc(e, (cap *= 2) * sizeof *e);
    e[n].line = line; e[n].len = (unsigned)len; e[n].slot = i; e[n].number = (unsigned)lines;
    atomic_init(&e[n].state, PENDING);
    n++;
  }
  b->entries = e; b->count = n; b->lines = lines;
  atomic_store_explicit(&b->ready, 1, memory_order_release);
  /* the stat and getxattr of each found upload, in the block's order */
  char path[4096], xa[256];
  for (size_t k = 0; k < n; k++) {
    snprintf(path, sizeof path, "%s/%s", up, keys[e[k].slot]);
    struct stat st; int present = fstatat(up_fd, keys[e[k].slot], &st, 0) == 0;
    if (present) (void)getxattr(path, "user.DOSATTRIB", xa, sizeof xa);
    atomic_store_explicit(&e[k].state, present ? PRESENT : ABSENT, memory_order_release);
  }
}

static void build_names(void);

/* A prober: blocks of the listing until none is left, then the areas' sets of names. */
static void *prober(void *unused) {
  (void)unused;
  size_t index;
  while ((index = atomic_fetch_add(&next_block, 1)) < block_count) cut_block(index);
  build_names();
  return NULL;
}

/* The writer waits for a prober's result (the probers run ahead, so it seldom does). */
static void await(_Atomic int *flag) {
  for (unsigned spins = 0; !atomic_load_explicit(flag, memory_order_acquire); spins++)
    if (spins > 64) sched_yield();
}

/* ------------------------------------------------------------------ the areas */

/* A set of names: upper-cased, at most 12 characters, open addressing, doubled when
 * half full. */
struct name { char text[12]; unsigned used; };
struct names { struct name *slots; size_t cap, count; };

static uint64_t name_hash(const char *t) {
  uint64_t a, b = 0; memcpy(&a, t, 8); memcpy(&b, t + 8, 4);
  uint64_t h = (a ^ (b << 17)) * 0x9E3779B97F4A7C15ull; return h ^ (h >> 29);
}

static void *(*volatile zero_fill)(void *, int, size_t) = memset;

static int names_has(const struct names *set, const char *text) {
  if (!set->cap) return 0;
  for (size_t j = name_hash(text) & (set->cap - 1); set->slots[j].used; j = (j + 1) & (set->cap - 1))
    if (!memcmp(set->slots[j].text, text, 12)) return 1;
  return 0;
}

static void names_add(struct names *set, const char *text) {
  if (names_has(set, text)) return;
  if (2 * (set->count + 1) > set->cap) {
    size_t cap = set->cap ? 2 * set->cap : 64;
    /* written, not calloc'd (nor malloc and memset, which the compiler makes calloc): a
     * fresh page first read maps the shared zero page, and its later copy on write
     * interrupts the processors of the other threads */
    struct name *grown = malloc(cap * sizeof *grown);
    zero_fill(grown, 0, cap * sizeof *grown);
    for (size_t i = 0; i < set->cap; i++)
      if (set->slots[i].used) {
        size_t j = name_hash(set->slots[i].text) & (cap - 1);
        while (grown[j].used) j = (j + 1) & (cap - 1);
        grown[j] = set->slots[i];
      }
    free(set->slots); set->slots = grown; set->cap = cap;
  }
  size_t j = name_hash(text) & (set->cap - 1);
  while (set->slots[j].used) j = (j + 1) & (set->cap - 1);
  memcpy(set->slots[j].text, text, 12); set->slots[j].used = 1; set->count++;
}

/* The name a line begins with, upper-cased into 12 bytes padded with zeros; 0 when the
 * line begins with no name of 1 to 12 characters. */
static int is_gap(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
static int name_key(const char *s, size_t len, char key[12]) {
  size_t n = 0;
  while (n < len && !is_gap(s[n])) n++;
  if (n == 0 || n > 12) return 0;
  memset(key, 0, 12);
  for (size_t i = 0; i < n; i++) key[i] = (char)toupper((unsigned char)s[i]);
  return 1;
}

/* A directory read to its end, the names of its entries (as name_key cuts them) added
 * to a set: a look for a name in any case needs the whole directory.  -1 on an error. */
struct dirent64_head { uint64_t ino; int64_t off; unsigned short reclen; unsigned char type; char name[]; };
static int read_to_end(int fd, struct names *set) {
  char entries[32768];
  long got;
  while ((got = syscall(SYS_getdents64, fd, entries, sizeof entries)) > 0)
    for (long at = 0; at < got;) {
      const struct dirent64_head *e = (const void *)(entries + at);
      char key[12];
      if (name_key(e->name, strlen(e->name), key)) names_add(set, key);
      at += e->reclen;
    }
  return got < 0 ? -1 : 0;
}

/* One area.  Its FILES.BBS is read whole at the area's first found entry (text); a
 * helper thread then builds the set of the names it lists (old, read-only once
 * old_ready is set).  Until then the writer looks for a name in the text itself.  The
 * names this run appends go to a set of the writer's own (added). */
struct area {
  char dir[4];
  unsigned index;              /* its place among the areas met */
  int fd;                      /* its directory, opened at its first found entry */
  int visited;                 /* its FILES.BBS read whole already */
  char *text; size_t text_len; /* that whole FILES.BBS, until old is ready */
  struct names old; _Atomic int old_ready;
  struct names added;
  struct names present;        /* the names in its directory as read, and those moved there */
  unsigned *moves; size_t move_count, move_cap; /* upload slots, in listing order */
};
static struct area **areas;
static size_t area_count, area_cap;
/* The areas met, by the three bytes of their names: open addressing, doubled when half
 * full, so it grows with the areas met and no further. */
struct area_slot { unsigned key; int index; /* area index + 1; 0: free */ };
static struct area_slot *area_of;
static size_t area_of_cap;

/* An area's directory opened at its first found entry, and read to its end into the
 * names it holds; -1 on an error. */
static int open_area(struct area *a) {
  if ((a->fd = openat(dl_fd, a->dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) return -1;
  return read_to_end(a->fd, &a->present);
}

static struct area *area_for(const char *dir) {
  unsigned k = (unsigned char)dir[0] | (unsigned char)dir[1] << 8 | (unsigned)(unsigned char)dir[2] << 16;
  if (2 * (area_count + 1) > area_of_cap) {
    size_t cap = area_of_cap ? 2 * area_of_cap : 256;
    struct area_slot *grown = calloc(cap, sizeof *grown);
    for (size_t i = 0; i < area_of_cap; i++)
      if (area_of[i].index) {
        size_t j = (area_of[i].key * 2654435761u) & (cap - 1);
        while (grown[j].index) j = (j + 1) & (cap - 1);
        grown[j] = area_of[i];
      }
    free(area_of); area_of = grown; area_of_cap = cap;
  }
  size_t j = (k * 2654435761u) & (area_of_cap - 1);
  for (; area_of[j].index; j = (j + 1) & (area_of_cap - 1))
    if (area_of[j].key == k) return areas[area_of[j].index - 1];
  if (area_count == area_cap) areas = realloc(areas, (area_cap = area_cap ? 2 * area_cap : 64) * sizeof *areas);
  struct area *a = calloc(1, sizeof *a);
  memcpy(a->dir, dir, 3);
  a->index = (unsigned)area_count;
  areas[area_count] = a;
  area_of[j].key = k; area_of[j].index = (int)++area_count;
  return a;
}

/* Whether a line of text begins with the name key (as name_key would cut it). */
static int text_lists(const char *text, size_t len, const char *key) {
  size_t n = strnlen(key, 12);
  for (const char *p = text, *end = text + len; p < end;) {
    if ((size_t)(end - p) >= n && toupper((unsigned char)p[0]) == key[0]) {
      size_t i = 1;
      while (i < n && toupper((unsigned char)p[i]) == key[i]) i++;
      if (i == n && (p + n == end || is_gap(p[n]))) return 1;
    }
    const char *nl = memchr(p, '\n', (size_t)(end - p));
    if (!nl) break;
    p = nl + 1;
  }
  return 0;
}

/* Whether the area lists the name already (in its FILES.BBS as read, or appended). */
static int area_lists(struct area *a, const char *key) {
  if (names_has(&a->added, key)) return 1;
  if (atomic_load_explicit(&a->old_ready, memory_order_acquire)) {
    if (a->text) { free(a->text); a->text = NULL; } /* the helper is done with it */
    return names_has(&a->old, key);
  }
  return text_lists(a->text, a->text_len, key);
}

/* The areas whose text waits for its set of names, handed from the writer to the
 * helper threads (the probers, once the listing is probed). */
static pthread_mutex_t queue_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t queue_cond = PTHREAD_COND_INITIALIZER;
static struct area **queue; static size_t queue_len, queue_cap, queue_next;
static int scan_ended; /* under queue_lock */

static void queue_push(struct area *a) {
  pthread_mutex_lock(&queue_lock);
  if (queue_len == queue_cap) queue = realloc(queue, (queue_cap = queue_cap ? 2 * queue_cap : 64) * sizeof *queue);
  queue[queue_len++] = a;
  pthread_cond_signal(&queue_cond);
  pthread_mutex_unlock(&queue_lock);
}

/* The set of names of an area's FILES.BBS as read whole. */
static void build_set(struct area *a) {
  for (const char *p = a->text, *end = a->text + a->text_len; p < end;) {
    const char *nl = memchr(p, '\n', (size_t)(end - p));
    size_t len = nl ? (size_t)(nl - p) : (size_t)(end - p);
    char key[12];
    if (name_key(p, len, key)) names_add(&a->old, key);
    p += len + 1;
  }
  atomic_store_explicit(&a->old_ready, 1, memory_order_release);
}

/* The probers started (none on a short listing: the writer then probes each block
 * itself, and builds each area's set of names as it reads its FILES.BBS). */
static int probing;

static void build_names(void) {
  for (;;) {
    pthread_mutex_lock(&queue_lock);
    while (queue_next == queue_len && !scan_ended) pthread_cond_wait(&queue_cond, &queue_lock);
    /* once the scan has ended no set is needed any more: the rest is left unbuilt */
    if (scan_ended) { pthread_mutex_unlock(&queue_lock); return; }
    struct area *a = queue[queue_next++];
    pthread_mutex_unlock(&queue_lock);
    build_set(a);
  }
}

/* The whole FILES.BBS (size bytes) read at the area's first found entry.  The texts
 * whose sets are ready are given back first, oldest first, so that the heap hands their
 * memory out again instead of fresh pages. */
static int read_whole(int fd, off_t size, struct area *a) {
  static size_t given_back;
  pthread_mutex_lock(&queue_lock);
  size_t built = queue_next;
  pthread_mutex_unlock(&queue_lock);
  for (; given_back < built; given_back++) {
    struct area *done = queue[given_back];
    if (!atomic_load_explicit(&done->old_ready, memory_order_acquire)) break;
    free(done->text); done->text = NULL;
  }
  char *text = malloc((size_t)size + 1);
  off_t got = 0;
  while (got < size) {
    ssize_t r = pread(fd, text + got, (size_t)(size - got), got);
    if (r < 0) { free(text); return -1; }
    if (r == 0) break;
    got += r;
  }
  a->text = text; a->text_len = (size_t)got;
  a->visited = 1;
  if (probing) queue_push(a);
  else { build_set(a); free(a->text); a->text = NULL; }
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

static void screen_write_out(void);

/* A failure at an entry: the lines before it (and its MOVE line, once written) stay, the
 * run ends. */
static int fail(const char *what) {
  screen_write_out();
  perror(what);
  (void)batch_write_out();
  close(batch_fd);
  return 1;
}

/* ------------------------------------------------------------------ the screen */

/* What the run shows, redirected: the settings, "Working ", then one frame of the
 * spinner on a line of its own before each listing line is read. */
static char screen[1 << 16]; static size_t screen_used;
static void screen_write_out(void) {
  if (screen_used && write(1, screen, screen_used) < 0) {}
  screen_used = 0;
}
static void screen_put(const char *text, size_t len) {
  if (screen_used + len > sizeof screen) screen_write_out();
  memcpy(screen + screen_used, text, len); screen_used += len;
}
static unsigned spun;
static void spin_to(size_t *shown, size_t upto) {
  static const char frames[4][3] = {{'|', '\r', '\n'}, {'/', '\r', '\n'}, {'-', '\r', '\n'}, {'\\', '\r', '\n'}};
  for (; *shown < upto; ++*shown) screen_put(frames[spun++ & 3], 3);
}

/* The settings, from KORVAN.CFG (its first four lines). */
static int show_settings(void) {
  char text[4096]; int fd = open("KORVAN.CFG", O_RDONLY | O_CLOEXEC);
  if (fd < 0) { perror("KORVAN.CFG"); return 1; }
  ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got < 0) { perror("KORVAN.CFG"); return 1; }
  text[got] = 0;
  char *item[4] = {0}; char *p = text;
  for (int i = 0; i < 4; i++) { item[i] = p; p += strcspn(p, "\r\n"); if (*p) *p++ = 0; while (*p == '\n') p++; }
  static const char *labels[] = {"Find the file name from:....................................",
                                 "Look in this directory for files ...........................",
                                 "Put the files in the directory off of this one..............",
                                 "Description Length is....................................... "};
  char out[4096];
  int n = snprintf(out, sizeof out, "KORVAN V.05        Moves waiting uploads into their file areas         4 JUN 95\r\n\r\n"
                   "Config File in use:.........................................KORVAN.CFG\r\n");
  for (int i = 0; i < 4; i++) n += snprintf(out + n, sizeof out - (size_t)n, "%s%s\r\n", labels[i], item[i]);
  snprintf(dos_up, sizeof dos_up, "%s", item[1]);
  snprintf(dos_dl, sizeof dos_dl, "%s", item[2]);
  n += snprintf(out + n, sizeof out - (size_t)n, "Working \r\n");
  screen_put(out, (size_t)n);
  return 0;
}

/* ------------------------------------------------------------------ the moves */

static _Atomic size_t next_area;

/* One move with the required floor's calls: the source opened, its fstat and shared lock
 * (and in the second program, which must find each source again, its stored
 * attributes), a rename that cannot replace, the close.  Whether it moved (a source
 * gone was moved by an earlier line naming it too). */
static int move_one(const char *host, int area_fd, int attributes) {
  int moved = 0, sfd = openat(up_fd, host, O_RDONLY | O_CLOEXEC);
  if (sfd >= 0) {
    struct stat st; fstat(sfd, &st);
    if (attributes) { char xa[256]; (void)fgetxattr(sfd, "user.DOSATTRIB", xa, sizeof xa); }
    flock(sfd, LOCK_SH | LOCK_NB);
    moved = renameat2(up_fd, host, area_fd, host, RENAME_NOREPLACE) == 0;
    close(sfd);
  }
  return moved;
}

/* The one-program form's moves: one destination area at a time, in listing order. */
static void *mover(void *unused) {
  (void)unused;
  size_t index;
  while ((index = atomic_fetch_add(&next_area, 1)) < area_count) {
    struct area *a = areas[index];
    for (size_t k = 0; k < a->move_count; k++) move_one(keys[a->moves[k]], a->fd, 0);
  }
  return NULL;
}

/* ------------------------------------------------------------------ the interpreter */

/* Each line of the batch it carries out, in batch order, and its outcome (UNDONE until
 * its move is made). */
enum { UNDONE, MOVED, NOT_MOVED, TAKEN };
struct planned { unsigned slot, area; char dir[3]; _Atomic int outcome; };
static struct planned *planned;
static _Atomic size_t published; /* the lines handed to the movers so far */
static _Atomic int parsed;       /* and the batch file's end reached: no more will come */
#define HAND_OFF 256             /* lines handed over at a time */

/* A mover of the second program: of the lines handed over, those whose area's number is
 * the mover's modulo the movers' count, in batch order; so each area's moves keep their
 * order, and no two movers share an area. */
struct lane { int number, count; };
static void *lane_mover(void *arg) {
  const struct lane *lane = arg;
  size_t k = 0;
  for (unsigned spins = 0;;) {
    size_t ready = atomic_load_explicit(&published, memory_order_acquire);
    if (k == ready) {
      if (atomic_load_explicit(&parsed, memory_order_acquire) &&
          k == atomic_load_explicit(&published, memory_order_acquire)) return NULL;
      if (++spins > 64) sched_yield();
      continue;
    }
    spins = 0;
    for (; k < ready; k++) {
      struct planned *m = &planned[k];
      if ((int)(m->area % (unsigned)lane->count) != lane->number ||
          atomic_load_explicit(&m->outcome, memory_order_relaxed) != UNDONE) continue;
      int moved = move_one(keys[m->slot], areas[m->area]->fd, 1);
      atomic_store_explicit(&m->outcome, moved ? MOVED : NOT_MOVED, memory_order_release);
    }
  }
}

/* The moves as the design makes them: a second program, started once the batch file is
 * complete, which reads TEMP.BAT a block at a time and carries out each line as it is
 * read: the upload directory read again (once, at the start) to find each source by its
 * DOS name; an area's directory read at its first line (a name taken there in another
 * case is never replaced); each move with the required floor's calls and the source's
 * stored attributes.  Its first move comes before its last read.  On a long batch the
 * moves go to THREADS movers, by area, in hand-offs of HAND_OFF lines; on a short one
 * (fewer than MOVE_THREADS_FROM lines, judged from the file's size and its first line)
 * this thread makes them itself.  One report line per move, in batch order, once its
 * outcome is known.
 * bounded --interpret UPLOAD DOWNLOAD THREADS DOS_UPLOAD DOS_DOWNLOAD, run in DIR/c. */
static int interpret(int argc, char **argv) {
  if (argc < 7) return 2;
  snprintf(dos_up, sizeof dos_up, "%s", argv[5]);
  snprintf(dos_dl, sizeof dos_dl, "%s", argv[6]);
  up = argv[2]; dl = argv[3];
  int threads = atoi(argv[4]);
  if (threads < 1) threads = 1;
  if (open_trees() != 0) return 1;
  int fd = open("TEMP.BAT", O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) { perror("TEMP.BAT"); return 1; }
  size_t up_len = strlen(dos_up), dl_len = strlen(dos_dl);
  /* room for as many lines as the file can hold: MOVE, the two directories, a name and
   * the area, a gap and CR; touched only as lines come */
  size_t shortest = 5 + up_len + 2 + 1 + dl_len + 4 + 1;
  planned = malloc(((size_t)st.st_size / shortest + 1) * sizeof *planned);
  unsigned char *claimed = calloc((size_t)mask + 1, 1); /* an upload's first line seen */
  if (!planned || !claimed) return 1;
  int lanes = 0;
  pthread_t movers[threads];
  struct lane lane[threads];
  size_t planned_count = 0;
  static char text[1 << 18];
  size_t have = 0;
  for (ssize_t r = 1; r > 0;) {
    r = read(fd, text + have, sizeof text - have);
    if (r < 0) { perror("TEMP.BAT"); return 1; }
    have += (size_t)r;
    char *p = text, *end = text + have, *cr;
    /* a line is whole once its CR is read and the byte after it too (or the file ended) */
    while ((cr = memchr(p, '\r', (size_t)(end - p))) && (r == 0 || cr + 1 < end)) {
      char *line = p; size_t len = (size_t)(cr - p);
      p = cr + 1; if (p < end && *p == '\n') p++;
      if (!lanes && planned_count == 0 && threads > 1 &&
          (size_t)st.st_size / (size_t)(p - line) >= MOVE_THREADS_FROM) {
        /* a long batch: the movers start with its first line */
        lanes = threads;
        for (int t = 0; t < lanes; t++) {
          lane[t] = (struct lane){t, lanes};
          pthread_create(&movers[t], NULL, lane_mover, &lane[t]);
        }
      }
      /* MOVE E:\UPLOAD\NAME          D:\DOWNLOAD\AREA */
      if (len < 5 + up_len + 2 || memcmp(line, "MOVE ", 5) != 0) continue;
      const char *name = line + 5 + up_len + 1;
      const char *gap = memchr(name, ' ', (size_t)(line + len - name));
      if (!gap) continue;
      char key[14]; size_t nl = (size_t)(gap - name) < 13 ? (size_t)(gap - name) : 13;
      memcpy(key, name, nl); key[nl] = 0;
      unsigned i = slot(key);
      if (!keys[i]) continue;
      char dir[3]; memcpy(dir, line + len - 3, 3);
      struct area *a = area_for(dir);
      if (!a->visited) {
        a->visited = 1;
        if (open_area(a) < 0) return 1;
      }
      struct planned *move = &planned[planned_count++];
      move->slot = i; move->area = a->index; memcpy(move->dir, dir, 3);
      /* never over a name its destination holds in any case, its own moves' included;
       * an upload a line before this one moves is gone by this one's turn */
      char folded[12];
      int outcome = UNDONE;
      if (!name_key(key, nl, folded) || names_has(&a->present, folded)) outcome = TAKEN;
      else {
        names_add(&a->present, folded);
        if (claimed[i]) outcome = NOT_MOVED;
        claimed[i] = 1;
      }
      if (outcome == UNDONE && !lanes) outcome = move_one(keys[i], a->fd, 1) ? MOVED : NOT_MOVED;
      atomic_init(&move->outcome, outcome);
      if (lanes && planned_count % HAND_OFF == 0)
        atomic_store_explicit(&published, planned_count, memory_order_release);
    }
    have = (size_t)(end - p);
    memmove(text, p, have);
  }
  close(fd);
  atomic_store_explicit(&published, planned_count, memory_order_release);
  atomic_store_explicit(&parsed, 1, memory_order_release);
  /* one report line per move, in batch order */
  int failed = 0;
  for (size_t k = 0; k < planned_count; k++) {
    struct planned *move = &planned[k];
    await(&move->outcome);
    static const char *said[] = {"[ok]", "[File not found]", "[File exists]"};
    int outcome = atomic_load_explicit(&move->outcome, memory_order_acquire);
    char out[512];
    int n = snprintf(out, sizeof out, "%s\\%s => %s\\%.3s\\%s %s\r\n", dos_up, keys[move->slot], dos_dl,
                     move->dir, keys[move->slot], said[outcome - MOVED]);
    failed |= outcome != MOVED;
    screen_put(out, (size_t)n);
  }
  for (int t = 0; t < lanes; t++) pthread_join(movers[t], NULL);
  screen_write_out();
  return failed;
}

/* ------------------------------------------------------------------ the look after */

/* After the interpreter, each upload the run planned to move is looked for in the upload
 * directory (read again, to its end): one still there is told.  Exit 2 when one is, or
 * when the interpreter failed. */
static int look_after(int interpreter_status) {
  int fd = open(up, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct names left = {0};
  if (fd < 0 || read_to_end(fd, &left) < 0) { perror(up); return 1; }
  close(fd);
  int stayed = 0;
  for (size_t i = 0; i < area_count; i++)
    for (size_t k = 0; k < areas[i]->move_count; k++) {
      char key[12]; const char *host = keys[areas[i]->moves[k]];
      if (name_key(host, strlen(host), key) && names_has(&left, key)) {
        fprintf(stderr, "bounded: %s stays in %s: its move to %s did not happen\n", host, up, areas[i]->dir);
        stayed = 1;
      }
    }
  return stayed || passed_over || interpreter_status != 0 ? 2 : 0;
}

/* ------------------------------------------------------------------ the run */

int main(int argc, char **argv) {
  if (argc > 1 && strcmp(argv[1], "--interpret") == 0) return interpret(argc, argv);
  if (argc < 4) { fprintf(stderr, "bounded UPLOAD DOWNLOAD DESC_LEN [THREADS] < FMS.DIR\n"); return 2; }
  up = argv[1]; dl = argv[2]; desc_len = atoi(argv[3]);
  int threads = argc > 4 ? atoi(argv[4]) : 4;
  if (threads < 1) threads = 1;
  /* Every buffer from the heap, none handed back to the kernel: unmapping memory in a
   * process of several threads interrupts every processor they run on. */
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);

  /* One run per directory: the current directory locked for the whole run. */
  int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0 || flock(here, LOCK_EX | LOCK_NB) != 0) { perror("."); return 1; }
  if (show_settings() != 0) return 1;
  if (open_trees() != 0) return 1;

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

  /* The batch file is made anew before the scan (never written through a link); it is
   * complete before any move. */
  if (unlink("TEMP.BAT") != 0 && errno != ENOENT) { perror("TEMP.BAT"); return 1; }
  batch_fd = open("TEMP.BAT", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (batch_fd < 0) { perror("TEMP.BAT"); return 1; }
  batch = malloc(BATCH_FLUSH + 8192);

  block_count = listing_size / BLOCK + 1;
  blocks = calloc(block_count, sizeof *blocks);
  /* No more probers than blocks, no more movers than areas: a thread costs its start. */
  if (block_count >= PROBE_THREADS_FROM) probing = (size_t)threads < block_count ? threads : (int)block_count;
  pthread_t probers[probing > 0 ? probing : 1];
  for (int t = 0; t < probing; t++) pthread_create(&probers[t], NULL, prober, NULL);

  /* The writer: every found entry in listing order. */
  char path[4096], out[1024], xa[256], tail[128];
  for (size_t bi = 0; bi < block_count; bi++) {
    struct block *b = &blocks[bi];
    if (!probing) cut_block(bi);
    await(&b->ready);
    size_t shown = 0; /* the block's lines whose spinner frame is out */
    for (size_t k = 0; k < b->count; k++) {
      struct entry *en = &b->entries[k];
      spin_to(&shown, en->number);
      await(&en->state);
      if (atomic_load_explicit(&en->state, memory_order_acquire) != PRESENT) continue;
      const char *line = en->line; size_t len = en->len;
      /* the area: the line's last three characters (the whole line when shorter) */
      char dir[3] = {0};
      memcpy(dir, len >= 3 ? line + len - 3 : line, len >= 3 ? 3 : len);
      struct area *a = area_for(dir);
      size_t field = len < 13 ? len : 13;
      snprintf(path, sizeof path, "%s/%s/FILES.BBS", dl, a->dir);
      if (!a->visited) {
        /* The area's directory read once, to its end: a name taken there in another
         * case is never replaced, and only a read of the directory shows one on a file
         * system that tells cases apart. Kept open for the calls that name its files. */
        if (open_area(a) < 0) return fail(path);
      }
      /* a name its area holds already: passed over, told, the upload stays */
      char key[12];
      int named = name_key(line, field, key);
      if (named && names_has(&a->present, key)) {
        fprintf(stderr, "bounded: %s is already in %s\\%.3s; it stays in %s\n", keys[en->slot], dos_dl, a->dir, dos_up);
        passed_over = 1;
        continue;
      }
      /* the MOVE line: the 13-character name field, ten blanks, the area */
      int m = snprintf(batch + batch_used, 8192, "MOVE %s\\%.*s          %s\\%s\r\n",
                       dos_up, (int)field, line, dos_dl, a->dir);
      if (m < 0 || m >= 8192) return fail("TEMP.BAT");
      batch_used += (size_t)m;
      if (batch_used >= BATCH_FLUSH && batch_write_out() < 0) return fail("TEMP.BAT");
      /* the FILES.BBS line, when the area does not list the name yet */
      int fd = openat(a->fd, "FILES.BBS", O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) return fail(path);
      (void)fgetxattr(fd, "user.DOSATTRIB", xa, sizeof xa);
      struct stat fs;
      if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &fs) != 0) return fail(path);
      if (fs.st_size > 0) {
        off_t at = fs.st_size > 128 ? fs.st_size - 128 : 0;
        if (pread(fd, tail, sizeof tail, at) < 0) return fail(path);
      }
      if (!a->visited && read_whole(fd, fs.st_size, a) < 0) return fail(path);
      if (!named || !area_lists(a, key)) {
        size_t dn = len > 33 ? len - 33 : 0; if (dn > (size_t)desc_len) dn = (size_t)desc_len;
        int n = snprintf(out, sizeof out, "%.*s %.*s\r\n", (int)field, line, (int)dn, line + 33);
        if (write(fd, out, (size_t)n) != n) return fail(path);
        if (named) names_add(&a->added, key);
      }
      close(fd);
      if (a->move_count == a->move_cap)
        a->moves = realloc(a->moves, (a->move_cap = a->move_cap ? 2 * a->move_cap : 16) * sizeof *a->moves);
      a->moves[a->move_count++] = en->slot;
    }
    spin_to(&shown, b->lines);
  }
  screen_write_out();
  pthread_mutex_lock(&queue_lock);
  scan_ended = 1;
  pthread_cond_broadcast(&queue_cond);
  pthread_mutex_unlock(&queue_lock);
  for (int t = 0; t < probing; t++) pthread_join(probers[t], NULL);
  if (batch_write_out() < 0 || close(batch_fd) != 0) { perror("TEMP.BAT"); return 1; }

  /* With BOUNDED_INTERPRETER set, the moves are a second program's, as the design has
   * them: this program run again as the interpreter of the batch file. */
  if (getenv("BOUNDED_INTERPRETER")) {
    char count[16]; snprintf(count, sizeof count, "%d", threads);
    char *child[] = {"bounded", "--interpret", (char *)up, (char *)dl, count, dos_up, dos_dl, NULL};
    pid_t pid;
    if (posix_spawn(&pid, "/proc/self/exe", NULL, NULL, child, environ) != 0) return 1;
    int status;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return 1;
    /* the batch file is not left behind */
    if (unlink("TEMP.BAT") != 0) { perror("TEMP.BAT"); return 1; }
    return look_after(WEXITSTATUS(status));
  }
  /* The scan has ended: the moves, one destination area per thread at a time (on this
   * thread alone when they are few). */
  size_t move_count = 0;
  for (size_t i = 0; i < area_count; i++) move_count += areas[i]->move_count;
  int moving = move_count < MOVE_THREADS_FROM ? 0 : (size_t)threads < area_count ? threads : (int)area_count;
  pthread_t movers[moving > 0 ? moving : 1];
  for (int t = 0; t < moving; t++) pthread_create(&movers[t], NULL, mover, NULL);
  if (!moving) mover(NULL);
  for (int t = 0; t < moving; t++) pthread_join(movers[t], NULL);
  if (unlink("TEMP.BAT") != 0) { perror("TEMP.BAT"); return 1; }
  return passed_over ? 2 : 0;
}
