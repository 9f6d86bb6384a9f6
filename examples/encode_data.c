/*
 * The C interface: connect over verified TLS, log in, have the server make a key, then sign and
 * encrypt a few bytes with it and decode them again.
 *
 *     encode_data HOST PORT TRUST_ANCHOR_FILE USER      with the passphrase in VYR_DEMO_PASSPHRASE
 */

#include <vyr/qel.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char kNote[] = "The safe code is 7243.";

/* Ends the program with the error text when a call has failed. */
static void sCheck(int32_t error, const char* what)
{
    char text[256] = "";
    if (error == kVYRError_NoErr)
        return;
    VYRGetErrorString(error, sizeof text, text);
    fprintf(stderr, "encode_data: cannot %s: %s (error %d)\n", what, text, (int)error);
    exit(EXIT_FAILURE);
}

static void sRequire(int holds, const char* what)
{
    if (holds)
        return;
    fprintf(stderr, "encode_data: %s\n", what);
    exit(EXIT_FAILURE);
}

/* The whole of a small file, zero-terminated, in a block that the caller frees. */
static char* sReadFile(const char* path, size_t* length)
{
    enum { kChunk = 4096 };
    FILE* file = fopen(path, "rb");
    char* text = NULL;
    size_t size = 0;
    size_t got = 0;
    sRequire(file != NULL, "cannot open the trust anchor file");
    do {
        char* larger = realloc(text, size + kChunk + 1);
        sRequire(larger != NULL, "out of memory");
        text = larger;
        got = fread(text + size, 1, kChunk, file);
        size += got;
    } while (got == kChunk);
    sRequire(!ferror(file), "cannot read the trust anchor file");
    fclose(file);
    text[size] = '\0';
    *length = size;
    return text;
}

/* A port number from 1 to 65535, or the end of the program. */
static int sPort(const char* text)
{
    enum { kLastPort = 65535 };
    char* end = NULL;
    const long port = strtol(text, &end, 10);
    sRequire(*text != '\0' && *end == '\0' && port >= 1 && port <= kLastPort,
             "the port is not a number from 1 to 65535");
    return (int)port;
}

/* The bytes of the first entry of an encode; they live as long as the result. */
static VYRqelDataRef sEncodedData(VYRqelEncodeResultRef result)
{
    VYRqelEncodeResultIteratorRef entries = NULL;
    VYRqelEncodeEntryRef entry = NULL;
    VYRqelDataRef data = NULL;
    int32_t status = 0;
    sCheck(VYRNewQELEncodeResultIterator(result, &entries), "walk the encode result");
    sCheck(VYRqelEncodeResultIteratorNext(entries, &entry), "reach the encoded entry");
    sCheck(VYRqelEncodeEntryGetStatus(entry, &status), "read the entry's status");
    sCheck(status, "encode the note");
    sCheck(VYRqelEncodeEntryPeekData(entry, &data), "reach the encoded bytes");
    VYRFreeQELEncodeResultIterator(entries);
    return data;
}

/* The first entry of a decode; it lives as long as the result. */
static VYRqelDecodeEntryRef sDecodedEntry(VYRqelDecodeResultRef result)
{
    VYRqelDecodeResultIteratorRef entries = NULL;
    VYRqelDecodeEntryRef entry = NULL;
    sCheck(VYRNewQELDecodeResultIterator(result, &entries), "walk the decode result");
    sCheck(VYRqelDecodeResultIteratorNext(entries, &entry), "reach the decoded entry");
    VYRFreeQELDecodeResultIterator(entries);
    return entry;
}

/* A connection that has verified the server's certificate for the host, and logged in. */
static VYRqelConnectionRef sConnect(VYRContext* context, VYRtlsContext* tls, char** argv,
                                    const char* passphrase)
{
    VYRqelConnectionRef connection = NULL;
    sCheck(VYRNewQELConnection_UTF8(context, tls, argv[1], sPort(argv[2]), &connection),
           "make a connection");
    sCheck(VYRqelConnectionConnect(connection), "connect");
    sCheck(VYRqelAuthenticatePassphrase_UTF8(connection, argv[4], passphrase), "log in");
    printf("connect   TLS to %s:%s verified, logged in as %s\n", argv[1], argv[2], argv[4]);
    return connection;
}

/* The note signed with the key and encrypted to it, armored, in a result that the caller frees. */
static VYRqelEncodeResultRef sEncode(VYRqelConnectionRef connection, VYRqelMAKRef key)
{
    VYRqelEncodeOptionsRef options = NULL;
    VYRqelEncodeResultRef result = NULL;
    uint32_t size = 0;
    sCheck(VYRNewQELEncodeOptions(&options), "make encode options");
    sCheck(VYRqelEncodeOptionsSetSignatureCreationMAK(options, key), "name the signer");
    sCheck(VYRqelEncodeOptionsAddEncryptionMAK(options, key), "name the recipient");
    sCheck(VYRqelEncodeOptionsSetEncodeOutputFormat(options, kVYRqelEncodeOutputFormat_Armored),
           "ask for armor");
    sCheck(VYRqelEncodeData(connection, options, (const unsigned char*)kNote, sizeof kNote - 1,
                            &result),
           "encode the note");
    VYRFreeQELEncodeOptions(options);
    sCheck(VYRqelDataGetSize(sEncodedData(result), &size), "measure the encoded bytes");
    printf("encode    signed and encrypted to Carol: %u armored bytes\n", (unsigned)size);
    return result;
}

/* Decrypts and verifies the encoded note with the key, and checks that it came back whole. */
static void sDecode(VYRqelConnectionRef connection, VYRqelMAKRef key, VYRqelDataRef sealed)
{
    VYRqelDecodeOptionsRef options = NULL;
    VYRqelDecodeResultRef result = NULL;
    VYRqelDecodeEntryRef entry = NULL;
    VYRqelDataRef opened = NULL;
    const unsigned char* bytes = NULL;
    uint32_t size = 0;
    int32_t decryption = 0;
    int32_t signature = 0;
    sCheck(VYRNewQELDecodeOptions(&options), "make decode options");
    sCheck(VYRqelDecodeOptionsAddDecryptionMAK(options, key), "name the decryption key");
    sCheck(VYRqelDecodeOptionsAddSignatureVerificationMAK(options, key), "name the signer");
    sCheck(VYRqelDataGetSize(sealed, &size), "measure the encoded bytes");
    sCheck(VYRqelDataPeekData(sealed, &bytes), "reach the encoded bytes");
    sCheck(VYRqelDecodeData(connection, options, bytes, size, &result), "decode the note");
    entry = sDecodedEntry(result);
    sCheck(VYRqelDecodeEntryGetDecryptionStatus(entry, &decryption), "read the decryption");
    sCheck(VYRqelDecodeEntryGetSignatureVerificationStatus(entry, &signature),
           "read the signature");
    sCheck(VYRqelDecodeEntryPeekData(entry, &opened), "reach the decoded bytes");
    sCheck(VYRqelDataGetSize(opened, &size), "measure the decoded bytes");
    sCheck(VYRqelDataPeekData(opened, &bytes), "reach the decoded bytes");
    sRequire(decryption == kVYRqelDecryptionStatus_Decrypted, "the note was not decrypted");
    sRequire(signature == kVYRqelSignatureStatus_Good, "the note's signature is not good");
    sRequire(size == sizeof kNote - 1 && memcmp(bytes, kNote, size) == 0,
             "the note did not come back as it was");
    printf("decode    decrypted with Carol's key, signature good: \"%.*s\"\n", (int)size,
           (const char*)bytes);
    VYRFreeQELDecodeResult(result);
    VYRFreeQELDecodeOptions(options);
}

int main(int argc, char** argv)
{
    const char* passphrase = getenv("VYR_DEMO_PASSPHRASE");
    VYRContext* context = NULL;
    VYRtlsContext* tls = NULL;
    VYRqelConnectionRef connection = NULL;
    VYRqelMAKRef carol = NULL;
    VYRqelEncodeResultRef encoded = NULL;
    size_t anchorLength = 0;
    char* anchor = NULL;

    sRequire(argc == 5 && passphrase != NULL,
             "usage: encode_data HOST PORT TRUST_ANCHOR_FILE USER, with the passphrase in "
             "VYR_DEMO_PASSPHRASE");
    anchor = sReadFile(argv[3], &anchorLength);

    /* A TLS context that trusts the anchor: the server must show a certificate for HOST. */
    sCheck(VYRNewContext(&context), "make a context");
    sCheck(VYRNewTLSContext(context, &tls), "make a TLS context");
    sCheck(VYRtlsAddTrustedCertificates(tls, anchor, anchorLength), "trust the anchor");
    connection = sConnect(context, tls, argv, passphrase);

    sCheck(VYRqelCreateMAK_UTF8(connection, "Carol <carol@example.org>", &carol), "make a key");
    printf("key       the server made Carol <carol@example.org>\n");
    encoded = sEncode(connection, carol);
    sDecode(connection, carol, sEncodedData(encoded));

    VYRFreeQELEncodeResult(encoded);
    VYRFreeQELMAK(carol);
    VYRFreeQELConnection(connection);
    VYRFreeTLSContext(tls);
    VYRFreeContext(context);
    free(anchor);
    return EXIT_SUCCESS;
}
