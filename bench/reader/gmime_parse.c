/* GMime's own parse of message files, for comparison with quillbox-cli read:
 * each file is opened as a stream and parsed into a message, nothing more. */
#include <fcntl.h>
#include <gmime/gmime.h>
#include <stdio.h>

int main(int argc, char **argv)
{
    int parsed = 0;
    g_mime_init();
    for (int i = 1; i < argc; i++) {
        GMimeStream *stream = g_mime_stream_fs_open(argv[i], O_RDONLY, 0, NULL);
        if (!stream) continue;
        GMimeParser *parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage *message = g_mime_parser_construct_message(parser, NULL);
        if (message) {
            parsed++;
            g_object_unref(message);
        }
        g_object_unref(parser);
        g_object_unref(stream);
    }
    printf("%d of %d parsed\n", parsed, argc - 1);
    g_mime_shutdown();
    return 0;
}
