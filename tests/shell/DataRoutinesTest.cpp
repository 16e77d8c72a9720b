/*
 * Checks the byte-level routines of the program: Base64, MD5 and SHA-1 text, DES encryption of
 * strings, streams and files, zlib packing, and conversions of streams, text and dates. Expected
 * results are fixed vectors or come from independent programs (base64, md5sum, sha1sum, openssl,
 * Python) fed the same bytes, so an error made alike in both directions of a routine still shows.
 * Random input has a fixed seed, so a failure repeats. The tests share helpers but no state; those
 * that need files make a temporary root of their own.
 */
#include "Base64.h"
#include "DataConversions.h"
#include "DateText.h"
#include "DesStreamCipher.h"
#include "Digests.h"
#include "OutsideTool.h"
#include "Registry.h"
#include "TZarnException.h"
#include "TempRoot.h"
#include "ZarnSecrets.h"
#include "ZlibRoutines.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// fromHex skips characters that are not hex digits, so a typing slip gives a shorter array, not an
// error.
QByteArray hex(const char* digits)
{
    return QByteArray::fromHex(digits);
}

QByteArray upperHex(const QByteArray& bytes)
{
    return bytes.toHex().toUpper();
}

// The same size and seed give the same bytes on every run. The array starts uninitialized, and the
// loop fills every byte with a value from 0 to 255.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char& c : out)
        c = char(gen.bounded(256));
    return out;
}

// Text that compresses like real forms do: repeated words with some noise.
QByteArray textLike(qsizetype size)
{
    // The fixed seed makes a shorter text the beginning of a longer one. The cut to the exact size
    // can fall inside a word or a multibyte character, so treat the result as bytes.
    QByteArray out;
    QRandomGenerator gen(7);
    const char* words[] = {"<row>", "</row>", "amount", "1234.56", "纳税人", "2008-03-05", " ", "\r\n"};
    // The 8 given to bounded() is the number of entries in `words`; change both together.
    while (out.size() < size)
        out += words[gen.bounded(8)];
    out.truncate(size);
    return out;
}

// Returns the message of the TZarnException that `f` throws, or "<no error>", which matches none
// of the expected messages. An exception of another type passes through and fails the test.
std::string expectThrowText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const TZarnException& e) {
        return e.Message().toStdString();
    }
    return "<no error>";
}

} // namespace

TEST(Base64, EncodesWithoutPadding)
{
    // "a" is 01100001; its first six bits give 24 (Y), and the other two, filled with zeros, give
    // 16 (Q), hence "YQ" without "==". The last case has the value 63 twice, which pins the
    // standard alphabet with "/".
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""}, {"a", "YQ"}, {"ab", "YWI"}, {"abc", "YWJj"}, {"abcd", "YWJjZA"}, {"\xff\xfe\xfd", "//79"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(EncodeBase64(c.plain), QByteArray(c.encoded));
        EXPECT_EQ(DecodeBase64(c.encoded), QByteArray(c.plain));
    }
}

TEST(Base64, DecodingStopsAtTheFirstForeignCharacter)
{
    // Line breaks are foreign characters too: "YW\r\nJj" stops after two characters, whose 12 bits
    // hold one whole byte, "a", and the four spare bits are dropped. A lone "Y" has only six bits
    // and gives nothing. Padding is no different: it simply ends the text.
    struct Case {
        QByteArray encoded;
        QByteArray plain;
    } cases[] = {{"YWI=", "ab"},       {"YWI", "ab"},     {"YW\r\nJj", "a"}, {"Y", ""},       {"", ""},
                 {"YWJj YWJj", "abc"}, {"=YWJj", ""},     {"YWJj\x80", "abc"}, {"YW-Jj", "a"}, {"YWJjZA==", "abcd"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded.toStdString());
        EXPECT_EQ(DecodeBase64(c.encoded), c.plain);
    }
}

TEST(Base64, MatchesCoreutils)
{
    // The sizes leave each remainder of a division by three, so endings with no, one and two
    // padding signs all occur.
    for (qsizetype size : {0, 1, 2, 3, 4, 100, 4097}) {
        SCOPED_TRACE(size);
        const QByteArray data = randomBytes(size, quint32(size));
        // -w0 turns off the line wrapping of the tool, so its output can be compared byte for
        // byte.
        const QByteArray theirs = RunOutsideTool(QStringLiteral("base64"), {QStringLiteral("-w0")}, data);
        EXPECT_EQ(EncodePaddedBase64(data), theirs);
        QByteArray unpadded = theirs;
        while (unpadded.endsWith('='))
            unpadded.chop(1);
        EXPECT_EQ(EncodeBase64(data), unpadded);
        EXPECT_EQ(DecodeBase64(theirs), data);
        EXPECT_EQ(RunOutsideTool(QStringLiteral("base64"), {QStringLiteral("-d")}, EncodePaddedBase64(data)), data);
    }
}

TEST(Digests, HexFormsAndKnownValues)
{
    // Lengths are passed explicitly because the data begins with a zero byte.
    EXPECT_EQ(BytesToHex("\x00\xab\xff", 3), QStringLiteral("00ABFF"));
    EXPECT_EQ(BytesToHexColons("\x00\xab\xff", 3), QStringLiteral("00:AB:FF"));
    EXPECT_EQ(BytesToHexColons("", 0), QString());
    EXPECT_EQ(MD5Hex(""), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_EQ(MD5Hex("abc"), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_EQ(SHA1HexColons("abc"), QStringLiteral("A9:99:3E:36:47:06:81:6A:BA:3E:25:71:78:50:C2:6C:9C:D0:D8:9D"));
    for (const QByteArray& text : {QByteArray(), QByteArray("x"), randomBytes(1000, 3)}) {
        // MD5 has 16 bytes, so 32 digits; SHA-1 has 20, so 40 digits and 19 colons make 59.
        EXPECT_EQ(MD5Hex(text).size(), 32);
        EXPECT_EQ(SHA1HexColons(text).size(), 59);
    }
}

TEST(Digests, MatchMd5sumAndSha1sumForStreamsAndFiles)
{
    TempRoot root;
    const QByteArray data = randomBytes(200000, 11);
    root.writeFile(QStringLiteral("data/blob"), data);
    // md5sum prints 32 lower-case digits and then a file name column, which left(32) cuts off.
    const QString md5 = QString::fromLatin1(
        RunOutsideTool(QStringLiteral("md5sum"), {}, data).left(32).toUpper());
    EXPECT_EQ(MD5Hex(data), md5);
    EXPECT_EQ(MD5HexOfFile(root.path() + QStringLiteral("data/blob")), md5);

    // A stream is digested from its current position.
    QBuffer buffer;
    buffer.setData("skip" + data);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(4);
    EXPECT_EQ(MD5HexOfStream(buffer), md5);

    QByteArray sha = RunOutsideTool(QStringLiteral("sha1sum"), {}, data).left(40).toUpper();
    QStringList pairs;
    // Cuts the 40 digits into 20 pairs to rebuild the colon form from the tool's output.
    for (int i = 0; i < 40; i += 2)
        pairs << QString::fromLatin1(sha.mid(i, 2));
    EXPECT_EQ(SHA1HexColons(data), pairs.join(QLatin1Char(':')));

    EXPECT_THROW(MD5HexOfFile(root.path() + QStringLiteral("data/missing")), TZarnException);
}

TEST(Des, FipsVector)
{
    // FIPS 46 worked example: key 133457799BBCDFF1, plain 0123456789ABCDEF.
    const QByteArray out = DesStreamForm(hex("0123456789ABCDEF"), hex("133457799BBCDFF1"), true);
    // Only the first block belongs to the published vector. The stream form always adds a tail
    // block, so 8 plain bytes give 16 bytes here.
    EXPECT_EQ(upperHex(out.left(8)), QByteArray("85E813540F0AB405"));
}

TEST(Des, KeyTableVectors)
{
    // The registry path is one that should not exist, so the keys do not depend on the settings of
    // the machine running the test.
    const ZarnSecrets secrets = ZarnSecrets::Load(registry::Registry(QStringLiteral("/nonexistent")));
    // "12345678" fills one block exactly, so the tail block holds no data and its count byte is 0.
    // `block` is the encrypted text and `zeros` is that tail of eight zero bytes, encrypted with
    // the same key.
    struct Case {
        QByteArray key;
        const char* block;
        const char* zeros;
    } cases[] = {{secrets.DataFileKey, "8197F1EED4F34E73", "BC2EB88C2583959D"},
                 {secrets.LegacyPasswordKey, "C800B89D2ED8FB0F", "76B5FEC4B7C401B5"},
                 {secrets.FormFileKey, "B0B1CDDB51442A97", "F12C9D13EF5ACC25"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        EXPECT_EQ(upperHex(DesStreamForm("12345678", c.key, true)), QByteArray(c.block) + c.zeros);
    }
    // Six bytes fit in the tail block alone: the text, one zero byte and the count 6. The eight
    // encrypted bytes make 12 Base64 characters, padding included.
    EXPECT_EQ(EncodePaddedBase64(DesStreamForm("123456", secrets.LegacyPasswordKey, true)), QByteArray("dP0Yw4tCc2I="));
    EXPECT_EQ(upperHex(DesStreamForm("hello", secrets.FormFileKey, true)), QByteArray("64D4F36CB480F010"));
}

TEST(Des, StreamFormSizesAndRoundTrips)
{
    const QByteArray key = hex("5C4B08E745D83A39");
    // The tail block takes up to seven bytes plus their count, so the size is (n / 8 + 1) * 8: 7
    // gives 8, but 8 already gives 16, and 1000 gives 1008.
    struct Case {
        int plain;
        int cipher;
    } cases[] = {{0, 8}, {7, 8}, {8, 16}, {15, 16}, {16, 24}, {1000, 1008}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        const QByteArray plain = randomBytes(c.plain, quint32(c.plain + 1));
        const QByteArray cipher = DesStreamForm(plain, key, true);
        EXPECT_EQ(cipher.size(), c.cipher);
        EXPECT_EQ(DesStreamForm(cipher, key, false), plain);
    }
}

TEST(Des, BadCipherTextIsAnInvalidFileFormat)
{
    const QByteArray key = hex("5C4B08E745D83A39");
    // Ten plain bytes become 16: one full block, then a tail with "89", five zero bytes and the
    // count 2.
    const QByteArray cipher = DesStreamForm("0123456789", key, true);
    EXPECT_EQ(expectThrowText([&] { DesStreamForm(cipher.left(7), key, false); }), "Invalid file format");
    // Even empty plain text encrypts to one block, so empty cipher text is an error and not an
    // empty result.
    EXPECT_EQ(expectThrowText([&] { DesStreamForm({}, key, false); }), "Invalid file format");
    // 17 bytes: the first 16 count, the last is ignored.
    EXPECT_EQ(DesStreamForm(cipher + "x", key, false), QByteArray("0123456789"));
    // A final block whose count byte is above 7 (here: a wrong key) is refused,
    // never read past the block.
    int refused = 0;
    // With a wrong key the last byte of the tail is as good as random, and only 0 to 7 pass as a
    // count. Some keys may therefore decrypt to nonsense without an error, so the loop accepts
    // both outcomes and checks the limits of each.
    for (int i = 0; i < 64; ++i) {
        QByteArray wrong = hex("0000000000000000");
        wrong[0] = char(i);
        try {
            const QByteArray out = DesStreamForm(cipher, wrong, false);
            // The count byte itself is never data: of 16 bytes at most 8 + 7 = 15 come back.
            EXPECT_LE(out.size(), cipher.size() - 1);
        } catch (const TZarnException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid file format"));
            ++refused;
        }
    }
    // Makes sure that the refusal was reached at least once.
    EXPECT_GT(refused, 0);
}

TEST(Des, OpenSslAndPythonReadOurCipherText)
{
    const QByteArray key = hex("5C4B08E745D83A39");
    for (int size : {0, 5, 8, 100}) {
        SCOPED_TRACE(size);
        const QByteArray plain = randomBytes(size, quint32(size + 40));
        const QByteArray cipher = DesStreamForm(plain, key, true);
        // -nopad leaves the tail block as it is, since its layout is not the padding openssl
        // expects. Recent OpenSSL versions keep single DES in the legacy provider, and once a
        // provider is named the default one must be named too.
        const QByteArray blocks = RunOutsideTool(
            QStringLiteral("openssl"),
            {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-des-ecb"), QStringLiteral("-nopad"),
             QStringLiteral("-provider"), QStringLiteral("legacy"), QStringLiteral("-provider"),
             QStringLiteral("default"), QStringLiteral("-K"), QString::fromLatin1(key.toHex())},
            cipher);
        ASSERT_EQ(blocks.size(), cipher.size());
        // The last byte tells how many bytes of the tail are data. For size 100 the cipher text
        // has 104 bytes and the count is 4, so 104 - 8 + 4 = 100 bytes are plain text and the next
        // three are zeros.
        const int count = static_cast<unsigned char>(blocks.back());
        EXPECT_EQ(blocks.left(blocks.size() - 8 + count), plain);
        EXPECT_EQ(blocks.mid(blocks.size() - 8 + count, 7 - count), QByteArray(7 - count, '\0'));

        // An independent reading of the stream form.
        const char* script =
            "import sys\n"
            "from Cryptodome.Cipher import DES\n"
            "data = sys.stdin.buffer.read()\n"
            "out = DES.new(bytes.fromhex(sys.argv[1]), DES.MODE_ECB).decrypt(data[:len(data)//8*8])\n"
            "sys.stdout.buffer.write(out[:-8] + out[-8:][:out[-1]])\n";
        // Python decrypts and strips the tail by itself, so the layout is confirmed by code that
        // shares nothing with ours.
        EXPECT_EQ(RunOutsideTool(SystemPython(), {QStringLiteral("-c"), QLatin1String(script),
                                                  QString::fromLatin1(key.toHex())},
                                 cipher),
                  plain);
    }
}

TEST(Des, StringCipherKeyIsTheFirstEightBytesOfTheKeyText)
{
    const QByteArray plain = "<bean>数据</bean>";
    // Characters after the eighth have no effect, and a shorter key text is filled up with zero
    // bytes. The explicit length 8 below is needed because a plain C string would end at the first
    // of those zeros.
    EXPECT_EQ(EncryptStringDES("3725914612", plain), EncryptStringDES("37259146", plain));
    EXPECT_EQ(EncryptStringDES("abc", plain),
              EncodePaddedBase64(DesStreamForm(plain, QByteArray("abc\0\0\0\0\0", 8), true)));
    const QByteArray text = EncryptStringDES("37259146", plain);
    EXPECT_TRUE(text.endsWith('=') || text.size() % 4 == 0);
    // Decoded with Qt's Base64 and not our own, so an error in our decoder cannot hide one in the
    // encoder.
    EXPECT_EQ(DesStreamForm(QByteArray::fromBase64(text), "37259146", false), plain);
    // The bean transport's peer reads it with its own DES.
    const char* script = "import sys,base64\n"
                         "from Cryptodome.Cipher import DES\n"
                         "d = DES.new(b'37259146', DES.MODE_ECB).decrypt(base64.b64decode(sys.stdin.buffer.read()))\n"
                         "sys.stdout.buffer.write(d[:-8] + d[-8:][:d[-1]])\n";
    EXPECT_EQ(RunOutsideTool(SystemPython(), {QStringLiteral("-c"), QLatin1String(script)}, text), plain);
}

TEST(Des, StreamsAndFiles)
{
    TempRoot root;
    const QByteArray key = hex("5C4B08E745D83A39");
    QBuffer source;
    source.setData("plain data");
    source.open(QIODevice::ReadOnly);
    source.seek(5);  // read from the beginning regardless
    std::unique_ptr<QBuffer> encrypted = CryptStreamDES(source, true, key);
    // The result is left at its end, yet the next call can take it as it is, because
    // CryptStreamDES reads its source from the beginning.
    EXPECT_EQ(encrypted->pos(), encrypted->size());
    EXPECT_EQ(encrypted->data(), DesStreamForm("plain data", key, true));
    EXPECT_EQ(CryptStreamDES(*encrypted, false, key)->data(), QByteArray("plain data"));

    // Encrypted and decrypted in place, as the account import does.
    const QString file = root.path() + QStringLiteral("data/account.dat");
    root.writeFile(QStringLiteral("data/account.dat"), "account rows");
    // Source and target are the same file, so the source has to be read completely before the
    // target is opened for writing, which would empty it.
    CryptFileDES(file, file, true, key);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), DesStreamForm("account rows", key, true));
    f.close();
    DecryptFileDES(file, root.path() + QStringLiteral("data/plain.txt"), key);
    QFile plain(root.path() + QStringLiteral("data/plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    EXPECT_EQ(plain.readAll(), QByteArray("account rows"));

    // Four bytes are less than one block. The decryption has to fail before the target is created,
    // which the check for out.dat below confirms.
    root.writeFile(QStringLiteral("data/short.dat"), "1234");
    EXPECT_EQ(expectThrowText([&] {
                  DecryptFileDES(root.path() + QStringLiteral("data/short.dat"),
                                 root.path() + QStringLiteral("data/out.dat"), key);
              }),
              "Invalid file format");
    EXPECT_FALSE(QFile::exists(root.path() + QStringLiteral("data/out.dat")));
    EXPECT_THROW(CryptFileDES(root.path() + QStringLiteral("data/none"), file, true, key), TZarnException);
}

TEST(Zlib, StringsRoundTripAndEmptyStaysEmpty)
{
    // The second argument chooses packing or unpacking, the third Base64. Empty input is a special
    // case both ways: zlib itself would pack it into eight bytes and would reject an empty stream
    // when unpacking.
    EXPECT_EQ(CompressString({}, true, true), QByteArray());
    EXPECT_EQ(CompressString({}, false, true), QByteArray());
    EXPECT_EQ(CompressString({}, true, false), QByteArray());
    for (bool base64 : {false, true}) {
        // One byte, text that shrinks well, and random bytes that cannot shrink and come out
        // slightly larger.
        for (const QByteArray& text : {QByteArray("x"), textLike(100000), randomBytes(70000, 5)}) {
            const QByteArray packed = CompressString(text, true, base64);
            if (base64) {
                // The Base64 form is the one without padding.
                EXPECT_FALSE(packed.contains('='));
            }
            EXPECT_EQ(CompressString(packed, false, base64), text);
        }
    }
}

TEST(Zlib, InterchangeWithPython)
{
    const QByteArray text = textLike(300000);
    // zlib.decompress insists on the zlib header and checksum, so this also shows that the packed
    // form is a plain zlib stream with nothing around it.
    const char* inflate = "import sys,zlib\nsys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read()))\n";
    EXPECT_EQ(RunOutsideTool(SystemPython(), {QStringLiteral("-c"), QLatin1String(inflate)},
                             CompressString(text, true, false)),
              text);
    const char* deflate = "import sys,zlib\nsys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read()))\n";
    const QByteArray theirs = RunOutsideTool(SystemPython(), {QStringLiteral("-c"), QLatin1String(deflate)}, text);
    EXPECT_EQ(CompressString(theirs, false, false), text);
    // Default level: the same bytes Python's zlib writes at its default.
    EXPECT_EQ(CompressString(text, true, false), theirs);
}

TEST(Zlib, StreamsCompressTheWholeSourceAndInflateFromThePosition)
{
    const QByteArray text = textLike(100000);
    QBuffer source;
    source.setData(text);
    source.open(QIODevice::ReadOnly);
    // Packing ignores this position and takes the source from its start; unpacking begins at the
    // current position. The test needs both rules to get the full text back.
    source.seek(500);
    QBuffer packed;
    packed.open(QIODevice::ReadWrite);
    // The packed data goes in at the target's position, after these four bytes, and leaves the
    // target at its end, where "tail" follows. The seek to 4 then steps over "head".
    packed.write("head");
    ZlibCompressStream(&source, &packed, true);
    packed.write("tail");
    packed.seek(4);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    ZlibCompressStream(&packed, &out, false);
    EXPECT_EQ(out.data(), text);
    // The reader stops right after the stream.
    EXPECT_EQ(packed.read(4), QByteArray("tail"));

    // A null source or target is accepted in either direction and must not throw.
    ZlibCompressStream(nullptr, &out, true);
    ZlibCompressStream(&source, nullptr, false);
}

TEST(Zlib, BrokenDataIsAClearError)
{
    const QByteArray packed = CompressString(textLike(50000), true, false);
    QByteArray flipped = packed;
    // XOR with a nonzero value is certain to change the byte, whatever it was.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);
    QByteArray badHeader = packed;
    // The low four bits of the first byte name the method and must be 8 for deflate, so 0 is
    // refused at once.
    badHeader[0] = 0;
    QByteArray badCheck = packed;
    // The stream ends with the Adler-32 checksum of the plain data. Here everything unpacks
    // correctly and only the final comparison fails.
    badCheck[badCheck.size() - 1] = char(badCheck[badCheck.size() - 1] ^ 1);
    // "hello world" looks right at first, as "h" is 0x68 and its low four bits are 8. But the
    // first two bytes, 0x6865 = 26725, must be a multiple of 31 and leave 3.
    struct Case {
        const char* name;
        QByteArray data;
    } cases[] = {{"truncated", packed.left(packed.size() / 2)},
                 {"header only", packed.left(2)},
                 {"damaged", flipped},
                 {"bad header", badHeader},
                 {"bad check", badCheck},
                 {"not zlib", "hello world"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = expectThrowText([&] { CompressString(c.data, false, false); });
        // rfind with position 0 can match only at the very start, so this tests for the prefix.
        EXPECT_EQ(message.rfind("zlib: ", 0), 0u) << message;
        QBuffer in;
        in.setData(c.data);
        in.open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // The stream routine must refuse the same data, including a stream that just ends too
        // early.
        EXPECT_THROW(ZlibCompressStream(&in, &out, false), TZarnException);
    }
}

TEST(Conversions, GuidsStreamsAndSplitting)
{
    const QString a = NewGuidString();
    // 32 upper-case hex digits, without the braces and dashes of the usual GUID form.
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, NewGuidString());
    for (QChar c : a)
        EXPECT_TRUE((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')));

    std::unique_ptr<QBuffer> stream = BytesToStream("bytes");
    EXPECT_EQ(stream->pos(), 0);
    // Moved on purpose: the conversions below still return the whole stream from its beginning.
    stream->seek(3);
    EXPECT_EQ(StreamToBytes(*stream), QByteArray("bytes"));
    // With true the bytes come back as unpadded Base64, so five bytes give seven characters; with
    // false they are decoded as text.
    EXPECT_EQ(StreamToString(*stream, true), QStringLiteral("Ynl0ZXM"));
    std::unique_ptr<QBuffer> text = StringToStream(QStringLiteral("纳税"));
    EXPECT_EQ(text->data(), QByteArray("\xc4\xc9\xcb\xb0"));
    EXPECT_EQ(StreamToString(*text, false), QStringLiteral("纳税"));
    // Text is turned into GBK, not UTF-8: one byte for the letter and two for the Chinese
    // character.
    EXPECT_EQ(StringToBytes(QStringLiteral("a纳")), QByteArray("a\xc4\xc9"));

    // The number of pieces is one more than the number of separators, and empty pieces are kept,
    // so "," gives two. Empty text is the exception and gives no pieces at all.
    struct Case {
        const char* text;
        QStringList pieces;
    } cases[] = {{"a,,b", {"a", "", "b"}}, {"a,", {"a", ""}}, {"", {}}, {"abc", {"abc"}}, {",", {"", ""}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitString(QString::fromLatin1(c.text), QLatin1Char(',')), c.pieces);
    }
}

TEST(Conversions, DatesWithEitherSeparator)
{
    // Month and day may have one digit, and a missing time means midnight.
    for (const char* text : {"2008/03/05", "2008-3-5", "2008-03-05 00:00"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseDateText(QLatin1String(text)), QDateTime(QDate(2008, 3, 5), QTime(0, 0)));
    }
    EXPECT_EQ(ParseDateText(QStringLiteral("2008-03-05 13:14:15")), QDateTime(QDate(2008, 3, 5), QTime(13, 14, 15)));
    // Text that is no date gives an invalid value, not an exception, so callers have to test
    // isValid().
    EXPECT_FALSE(ParseDateText(QStringLiteral("tomorrow")).isValid());
}
