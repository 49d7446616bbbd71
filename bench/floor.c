/* The read-and-write floor that the benchmarks measure the programs against: what a program that
 * streams its input to its output costs at the least. It reads INPUT once in 128 KiB blocks and
 * writes BYTES bytes to OUTPUT in step with its reading, in writes of at most one block, as many
 * bytes as the program under test writes. With --lines it also finds every line end with memchr,
 * the least a program that looks at its lines pays on top: a second figure, not the floor. With
 * --in-place it writes over an OUTPUT that exists, where it stands, and cuts it to BYTES at the
 * end, instead of emptying it first: the least a program pays that rewrites its old output so.
 *
 *   floor [--lines] [--in-place] INPUT OUTPUT BYTES      with --lines, prints the number of line ends
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define BLOCK (128 * 1024)

static unsigned char block[BLOCK];

static void write_all(int fd, const unsigned char* bytes, size_t n) {
    while (n > 0) {
        ssize_t done = write(fd, bytes, n);
        if (done <= 0) {
            perror("floor: write");
            exit(1);
        }
        bytes += done;
        n -= (size_t)done;
    }
}

/* Writes `n` bytes taken from the block, repeating it when n is larger. */
static void write_from_block(int fd, size_t have, unsigned long long n) {
    if (have == 0) have = BLOCK; /* nothing read yet: the block's zeros */
    while (n > 0) {
        size_t piece = n < have ? (size_t)n : have;
        write_all(fd, block, piece);
        n -= piece;
    }
}

int main(int argc, char** argv) {
    int lines = 0, in_place = 0;
    while (argc > 1 && (strcmp(argv[1], "--lines") == 0 || strcmp(argv[1], "--in-place") == 0)) {
        if (strcmp(argv[1], "--lines") == 0) lines = 1;
        else in_place = 1;
        ++argv;
        --argc;
    }
    if (argc != 4) {
        fprintf(stderr, "usage: floor [--lines] [--in-place] INPUT OUTPUT BYTES\n");
        return 2;
    }
    int in = open(argv[1], O_RDONLY);
    int out = open(argv[2], O_WRONLY | O_CREAT | (in_place ? 0 : O_TRUNC), 0644);
    struct stat info;
    if (in < 0 || out < 0 || fstat(in, &info) != 0) {
        perror("floor");
        return 1;
    }
    unsigned long long total = strtoull(argv[3], NULL, 10);
    unsigned long long size = (unsigned long long)info.st_size, read_so_far = 0, written = 0;
    unsigned long long line_ends = 0;
    size_t have = 0;
    for (;;) {
        ssize_t n = read(in, block, BLOCK);
        if (n < 0) {
            perror("floor: read");
            return 1;
        }
        if (n == 0) break;
        have = (size_t)n;
        if (lines)
            for (const unsigned char *p = block, *end = block + n; (p = memchr(p, '\n', end - p)); ++p)
                ++line_ends;
        read_so_far += (unsigned long long)n;
        /* Output in proportion to the input read so far, as a streaming program writes it. */
        unsigned long long due = size > 0 ? (unsigned long long)((double)total * read_so_far / size) : 0;
        if (due > total) due = total;
        if (due > written) {
            write_from_block(out, have, due - written);
            written = due;
        }
    }
    if (written < total) write_from_block(out, have, total - written);
    if (in_place && ftruncate(out, (off_t)total) != 0) {
        perror("floor: ftruncate");
        return 1;
    }
    if (close(out) != 0) {
        perror("floor: close");
        return 1;
    }
    close(in);
    if (lines) printf("%llu\n", line_ends);
    return 0;
}
