/* Writes one message twice, with the same content: as an Outlook item (.msg,
 * a compound file written with libgsf) and as a MIME file (.eml, the
 * attachment in base64), for the .msg reader benchmark.
 *
 *   make_item OUT.msg OUT.eml SIZE_MB
 */
#include <gsf/gsf.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* These strings go into both outputs, so the two files stay equal in content. They must remain
   plain ASCII: put_unicode widens them byte by byte, and the MIME part declares us-ascii. */
static const char* subject = "Quarterly figures";
static const char* body = "Please find the figures attached.\r\nRegards,\r\nTaro\r\n";
static const char* msgid = "<bench-0001@example.jp>";
static const char* sender = "Taro Yamada";
static const char* address = "taro@example.jp";
static const char* name = "figures.bin";

/* Deterministic bytes that do not compress. */
static void fill(unsigned char* p, size_t n, unsigned* state)
{
    for (size_t i = 0; i < n; ++i) {
        *state = *state * 1103515245u + 12345u;
        /* Takes bits 16 to 23 of the state, because the lowest bits of such a generator repeat
           after very few steps. The state lives with the caller, so the byte sequence doesn't
           depend on how it is cut into calls. */
        p[i] = (unsigned char)(*state >> 16);
    }
}

/* Writes one complete stream under dir. FALSE asks for a stream, not a directory, and the child is
   closed here, before its parent is. */
static void put(GsfOutfile* dir, const char* stream, const void* data, size_t n)
{
    GsfOutput* out = gsf_outfile_new_child(dir, stream, FALSE);
    gsf_output_write(out, n, data);
    gsf_output_close(out);
    g_object_unref(out);
}

/* Stores text as a property stream named after its id: 0x0037 gives "__substg1.0_0037001F". "AB"
   is written as 41 00 42 00 00 00, little-endian UTF-16 with a two-byte terminator. */
static void put_unicode(GsfOutfile* dir, unsigned id, const char* text)
{
    char stream[64];
    snprintf(stream, sizeof stream, "__substg1.0_%04X001F", id);
    size_t n = strlen(text);
    /* The zeroed buffer already supplies the high byte of each character and the terminator; the
       loop sets only the low bytes. */
    unsigned char* w = calloc(n + 1, 2);
    for (size_t i = 0; i < n; ++i) w[2 * i] = (unsigned char)text[i];
    put(dir, stream, w, 2 * n + 2);
    free(w);
}

/* Fills one 16-byte property record: tag in bytes 0 to 3, value in bytes 8 to 15, both low byte
   first whatever the host's byte order. Tag 0x37050003 is stored as 03 00 05 37. */
static void entry(unsigned char* p, unsigned tag, unsigned long long value)
{
    memset(p, 0, 16);
    for (int i = 0; i < 4; ++i) p[i] = (tag >> (8 * i)) & 0xFF;
    p[4] = 6;
    for (int i = 0; i < 8; ++i) p[8 + i] = (value >> (8 * i)) & 0xFF;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: make_item OUT.msg OUT.eml SIZE_MB\n");
        return 2;
    }
    const size_t size = (size_t)atol(argv[3]) * 1024 * 1024;
    const size_t chunk = 1 << 20;
    unsigned char* buf = malloc(chunk);
    gsf_init();

    /* 2024-04-01 09:30:00 UTC as FILETIME */
    const unsigned long long when = (1711963800ULL + 11644473600ULL) * 10000000ULL;
    char headers[512];
    /* The same header text becomes a property of the item and the start of the MIME file. Its date
       is the same instant as "when": 18:30 at +0900 is 09:30 UTC. */
    snprintf(headers, sizeof headers,
             "From: %s <%s>\r\nTo: hanako@example.jp\r\nSubject: %s\r\nMessage-ID: %s\r\n"
             "Date: Mon, 01 Apr 2024 18:30:00 +0900\r\nMIME-Version: 1.0\r\n",
             sender, address, subject, msgid);

    GsfOutput* sink = gsf_output_stdio_new(argv[1], NULL);
    GsfOutfile* root = gsf_outfile_msole_new(sink);
    /* The compound file holds its own reference to the sink, so this one can be dropped at once. */
    g_object_unref(sink);
    unsigned char props[32 + 16];
    memset(props, 0, sizeof props);
    props[20] = 1; /* one attachment */
    entry(props + 32, 0x0E060040, when);
    put(root, "__properties_version1.0", props, sizeof props);
    put_unicode(root, 0x001A, "IPM.Note");
    put_unicode(root, 0x0037, subject);
    put_unicode(root, 0x1000, body);
    put_unicode(root, 0x1035, msgid);
    put_unicode(root, 0x007D, headers);
    put_unicode(root, 0x0C1A, sender);
    put_unicode(root, 0x0C1F, address);
    put_unicode(root, 0x0040, "hanako@example.jp");
    put_unicode(root, 0x0076, "hanako@example.jp");

    /* TRUE makes a directory, which can be cast to GsfOutfile and given children of its own. The
       fixed part of its property stream is 8 bytes, against 32 in the root. */
    GsfOutput* att = gsf_outfile_new_child(root, "__attach_version1.0_#00000000", TRUE);
    unsigned char aprops[8 + 16];
    memset(aprops, 0, sizeof aprops);
    entry(aprops + 8, 0x37050003, 1);
    put(GSF_OUTFILE(att), "__properties_version1.0", aprops, sizeof aprops);
    put_unicode(GSF_OUTFILE(att), 0x3001, name);
    put_unicode(GSF_OUTFILE(att), 0x3707, name);
    put_unicode(GSF_OUTFILE(att), 0x3703, ".bin");
    GsfOutput* data = gsf_outfile_new_child(GSF_OUTFILE(att), "__substg1.0_37010102", FALSE);
    unsigned state = 1;
    /* Writing in pieces of 1 MiB keeps memory use the same for every attachment size. */
    for (size_t done = 0; done < size; done += chunk) {
        size_t n = size - done < chunk ? size - done : chunk;
        fill(buf, n, &state);
        gsf_output_write(data, n, buf);
    }
    gsf_output_close(data);
    g_object_unref(data);
    gsf_output_close(att);
    g_object_unref(att);
    /* Children are closed before their parents, the root last. Its close writes the directory and
       allocation tables, without which the file can't be read, so this result decides success. */
    if (!gsf_output_close(GSF_OUTPUT(root))) {
        fprintf(stderr, "writing %s failed\n", argv[1]);
        return 1;
    }
    g_object_unref(root);

    FILE* eml = fopen(argv[2], "wb");
    if (!eml) return 1;
    fprintf(eml, "%sContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
                 "Content-Type: text/plain; charset=us-ascii\r\n\r\n%s\r\n--b1\r\n"
                 "Content-Type: application/octet-stream; name=\"%s\"\r\n"
                 "Content-Disposition: attachment; filename=\"%s\"\r\nContent-Transfer-Encoding: base64\r\n\r\n",
            headers, body, name, name);
    static const char* b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    /* Restarting from the same seed makes the second pass produce the same attachment bytes,
       though its pieces are 1048572 bytes long, not 1048576. */
    state = 1;
    char line[80];
    size_t done = 0;
    /* 57 bytes per 76-character line; chunks are multiples of 57 */
    const size_t step = 57 * 18396;
    unsigned char* in = malloc(step);
    while (done < size) {
        size_t n = size - done < step ? size - done : step;
        fill(in, n, &state);
        /* Since full pieces divide by 57, a short line can occur only at the very end. For 1 MB
           the second piece has 4 bytes, which give 8 characters ending in "==". */
        for (size_t i = 0; i < n; i += 57) {
            size_t m = n - i < 57 ? n - i : 57, o = 0;
            for (size_t k = 0; k < m; k += 3) {
                /* Joins three bytes into 24 bits and reads them as four 6-bit indexes. Missing
                   bytes count as zero and their characters become "=": a lone 0x4D gives "TQ==". */
                unsigned v = in[i + k] << 16 | (k + 1 < m ? in[i + k + 1] << 8 : 0) | (k + 2 < m ? in[i + k + 2] : 0);
                line[o++] = b64[v >> 18 & 63];
                line[o++] = b64[v >> 12 & 63];
                line[o++] = k + 1 < m ? b64[v >> 6 & 63] : '=';
                line[o++] = k + 2 < m ? b64[v & 63] : '=';
            }
            line[o++] = '\r';
            line[o++] = '\n';
            fwrite(line, 1, o, eml);
        }
        done += n;
    }
    fprintf(eml, "--b1--\r\n");
    fclose(eml);
    free(in);
    free(buf);
    return 0;
}
