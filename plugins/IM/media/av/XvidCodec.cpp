/*
 * Loads the XviD library at run time and drives one encoder and one decoder through it. Opening
 * takes a shared hold on the library, then creates the encoder and the decoder; closing destroys
 * both handles before giving up that hold, because the destroy calls run inside the library. A
 * registry guarded by a mutex keeps only a weak reference, so the last codec to close unloads the
 * library and a later open loads it again. The picture methods fill a fresh XviD record for each
 * call and pass it to VideoEncodeFrame or VideoDecodeFrame.
 */
#include "XvidCodec.h"

#include <dlfcn.h>
#include <mutex>

namespace XvidCodec {

using XvidCall = int (*)(void* handle, int operation, void* param1, void* param2);

// The loaded and initialised library, shared by every open codec.
class TLibrary
{
public:
    // The library every open codec uses, loaded when none holds it; null
    // when it cannot be loaded or initialised.
    static std::shared_ptr<TLibrary> Take();
    // Runs when the last shared_ptr goes; encore and decore must not be called after that.
    ~TLibrary() { dlclose(m_handle); }
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;

    XvidCall encore = nullptr;
    XvidCall decore = nullptr;

private:
    explicit TLibrary(void* handle) : m_handle(handle) {}
    void* m_handle;
};

namespace {

struct TRegistry
{
    std::mutex lock;
    QByteArray name;
    std::weak_ptr<TLibrary> loaded;
};

TRegistry& Registry()
{
    static TRegistry registry;
    return registry;
}

} // namespace

std::shared_ptr<TLibrary> TLibrary::Take()
{
    TRegistry& r = Registry();
    // Held through the whole load, so two callers cannot both find the weak reference empty and
    // initialise the library twice.
    std::lock_guard guard(r.lock);
    if (std::shared_ptr<TLibrary> library = r.loaded.lock())
        return library;
    const QByteArray name = r.name.isEmpty() ? QByteArray("libxvidcore.so.4") : r.name;
    void* handle = dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    // From here the object owns the handle, so each early return below also closes the library.
    // The private constructor rules out make_shared.
    std::shared_ptr<TLibrary> library(new TLibrary(handle));
    const auto global = reinterpret_cast<XvidCall>(dlsym(handle, "xvid_global"));
    library->encore = reinterpret_cast<XvidCall>(dlsym(handle, "xvid_encore"));
    library->decore = reinterpret_cast<XvidCall>(dlsym(handle, "xvid_decore"));
    if (!global || !library->encore || !library->decore)
        return nullptr;
    xvid_gbl_init_t init{};
    init.version = RecordVersion;
    init.cpu_flags = 0;
    init.debug = 0;
    if (global(nullptr, XVID_GBL_INIT, &init, nullptr) != 0)
        return nullptr;
    // Stored only once initialisation has succeeded, so a failed attempt leaves nothing behind and
    // the next open tries again.
    r.loaded = library;
    return library;
}

void SetLibraryName(const QByteArray& name)
{
    TRegistry& r = Registry();
    std::lock_guard guard(r.lock);
    r.name = name;
}

} // namespace XvidCodec

TXvidCodec::TXvidCodec() = default;

TXvidCodec::~TXvidCodec()
{
    CloseVideoCodec();
}

bool TXvidCodec::OpenVideoCodec(int width, int height, int /*rate*/)
{
    CloseVideoCodec();
    m_library = XvidCodec::TLibrary::Take();
    // A failure can leave an encoder without a decoder. CloseVideoCodec copes with that, since it
    // checks each handle before destroying it.
    if (!m_library || !CreateVideoCodecs(width, height)) {
        CloseVideoCodec();
        return false;
    }
    m_open = true;
    return true;
}

bool TXvidCodec::CreateEncoder(int width, int height)
{
    if (!m_library)
        return false;
    xvid_enc_create_t create{};
    create.version = XvidCodec::RecordVersion;
    create.profile = XvidCodec::Profile;
    create.width = width;
    create.height = height;
    create.max_key_interval = XvidCodec::MaxKeyInterval;
    if (m_library->encore(nullptr, XVID_ENC_CREATE, &create, nullptr) != 0)
        return false;
    m_encoder = create.handle;
    return m_encoder != nullptr;
}

void TXvidCodec::DestroyEncoder()
{
    if (m_encoder && m_library)
        m_library->encore(m_encoder, XVID_ENC_DESTROY, nullptr, nullptr);
    // Clearing the handle makes a second call do nothing, and makes VideoEncodeFrame return -1
    // until a new encoder exists.
    m_encoder = nullptr;
}

bool TXvidCodec::CreateVideoCodecs(int width, int height)
{
    if (!m_library || !CreateEncoder(width, height))
        return false;
    xvid_dec_create_t create{};
    create.version = XvidCodec::RecordVersion;
    // Size 0: the decoder learns it from the stream's VOL header.
    if (m_library->decore(nullptr, XVID_DEC_CREATE, &create, nullptr) != 0 || !create.handle)
        return false;
    m_decoder = create.handle;
    // A new decoder has seen no VOL header yet, so a size kept from an earlier stream must not
    // count as a match in DecodeVideoPicture.
    m_streamWidth = m_streamHeight = 0;
    return true;
}

bool TXvidCodec::RecreateVideoEncoder(int width, int height)
{
    if (!m_library)
        return false;
    // The old encoder goes first, so a failed creation leaves none. The decoder and its stream
    // size are not touched.
    DestroyEncoder();
    return CreateEncoder(width, height);
}

void TXvidCodec::CloseVideoCodec()
{
    m_open = false;
    DestroyEncoder();
    if (m_decoder && m_library)
        m_library->decore(m_decoder, XVID_DEC_DESTROY, nullptr, nullptr);
    m_decoder = nullptr;
    m_library.reset();
}

int TXvidCodec::VideoEncodeFrame(xvid_enc_frame_t& frame, xvid_enc_stats_t* stats)
{
    if (!m_encoder)
        return -1;
    return m_library->encore(m_encoder, XVID_ENC_ENCODE, &frame, stats);
}

int TXvidCodec::VideoDecodeFrame(xvid_dec_frame_t& frame, xvid_dec_stats_t* stats)
{
    if (!m_decoder)
        return -1;
    return m_library->decore(m_decoder, XVID_DEC_DECODE, &frame, stats);
}

bool TXvidCodec::EncodeVideoPicture(const QByteArray& bgr, int width, int height, bool key, int quant, TEncodedVideoFrame& out)
{
    // The width is widened before multiplying, so the product is not computed in int. A 320 × 240
    // picture needs 230400 bytes.
    if (width <= 0 || height <= 0 || bgr.size() < qsizetype(width) * height * 3)
        return false;
    // XviD's own advice: a frame never needs more than the raw picture.
    QByteArray buffer(qsizetype(width) * height * 3 + 1024, Qt::Uninitialized);
    xvid_enc_frame_t frame{};
    frame.version = XvidCodec::RecordVersion;
    frame.vol_flags = XvidCodec::VolFlags;
    frame.vop_flags = XvidCodec::VopFlags;
    frame.motion = XvidCodec::MotionFlags;
    frame.input.csp = XvidCodec::OutputColourSpace;
    frame.input.plane[0] = const_cast<char*>(bgr.constData());
    frame.input.stride[0] = width * 3;
    frame.type = key ? XVID_TYPE_IVOP : XVID_TYPE_AUTO;
    frame.quant = quant;
    frame.bitstream = buffer.data();
    frame.length = int(buffer.size());
    const int length = VideoEncodeFrame(frame, nullptr);
    if (length < 0 || length > buffer.size())
        return false;
    buffer.truncate(length);
    out.bytes = buffer;
    // With XVID_TYPE_AUTO the encoder may choose a key frame by itself, so this is read from its
    // flags and not from `key`.
    out.key = (frame.out_flags & XVID_KEYFRAME) != 0;
    return true;
}

bool TXvidCodec::DecodeVideoPicture(const QByteArray& frame, int width, int height, QByteArray& bgr, bool* key)
{
    if (key)
        *key = false;
    if (!m_decoder || width <= 0 || height <= 0 || frame.isEmpty())
        return false;
    // Sized before anything is decoded, so after a later false result `bgr` has the full size but
    // holds no picture to rely on.
    bgr.resize(qsizetype(width) * height * 3);
    bool picture = false;
    qsizetype at = 0;
    // A VOL header makes the decoder return before the picture: go on with
    // the rest. Output is only asked for while the stream's declared size
    // is the buffer's, so a lying header cannot write past it.
    for (int round = 0; round < 4 && at < frame.size() && !picture; ++round) {
        xvid_dec_frame_t dec{};
        dec.version = XvidCodec::RecordVersion;
        dec.general = XvidCodec::DecodeGeneral;
        dec.bitstream = const_cast<char*>(frame.constData() + at);
        dec.length = int(frame.size() - at);
        // The stream size is kept between calls, because a later frame may come without a VOL
        // header of its own.
        const bool fits = m_streamWidth == width && m_streamHeight == height;
        dec.output.csp = fits ? XvidCodec::OutputColourSpace : XVID_CSP_NULL;
        dec.output.plane[0] = fits ? bgr.data() : nullptr;
        dec.output.stride[0] = fits ? width * 3 : 0;
        xvid_dec_stats_t stats{};
        stats.version = XvidCodec::RecordVersion;
        const int used = VideoDecodeFrame(dec, &stats);
        if (used < 0)
            return false;
        if (stats.type == XVID_TYPE_VOL) {
            m_streamWidth = stats.data.vol.width;
            m_streamHeight = stats.data.vol.height;
        } else if (stats.type > 0) {
            // A picture decoded while the sizes differ had no output buffer, so it does not count
            // as one and the loop goes on with the remaining bytes.
            picture = fits;
            if (key)
                *key = stats.type == XVID_TYPE_IVOP;
        }
        // Without progress the next round would only be given the same bytes again.
        if (used == 0)
            break;
        at += used;
    }
    return picture;
}
