#include "XvidCodec.h"

#include <dlfcn.h>

namespace {

using XvidCall = int (*)(void* handle, int operation, void* param1, void* param2);

// The process-wide codec state the Part's callers share.
struct XvidState
{
    QByteArray libraryName;
    void* library = nullptr;
    XvidCall global = nullptr;
    XvidCall encore = nullptr;
    XvidCall decore = nullptr;
    void* encoder = nullptr;
    void* decoder = nullptr;
    bool open = false;
    // The picture size of the decoder's last VOL header; 0 before one.
    int streamWidth = 0;
    int streamHeight = 0;
    // A codec still open at exit is closed, so the library's buffers are
    // not left behind.
    ~XvidState();
};

XvidState& State()
{
    static XvidState state;
    return state;
}

bool LoadLibrary()
{
    XvidState& s = State();
    if (s.library)
        return true;
    const QByteArray name = s.libraryName.isEmpty() ? QByteArray("libxvidcore.so.4") : s.libraryName;
    s.library = dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!s.library)
        return false;
    s.global = reinterpret_cast<XvidCall>(dlsym(s.library, "xvid_global"));
    s.encore = reinterpret_cast<XvidCall>(dlsym(s.library, "xvid_encore"));
    s.decore = reinterpret_cast<XvidCall>(dlsym(s.library, "xvid_decore"));
    if (s.global && s.encore && s.decore)
        return true;
    dlclose(s.library);
    s.library = nullptr;
    s.global = s.encore = s.decore = nullptr;
    return false;
}

bool CreateEncoder(int width, int height)
{
    XvidState& s = State();
    if (!s.encore)
        return false;
    xvid_enc_create_t create{};
    create.version = XvidCodec::RecordVersion;
    create.profile = XvidCodec::Profile;
    create.width = width;
    create.height = height;
    create.max_key_interval = XvidCodec::MaxKeyInterval;
    if (s.encore(nullptr, XVID_ENC_CREATE, &create, nullptr) != 0)
        return false;
    s.encoder = create.handle;
    return s.encoder != nullptr;
}

void DestroyEncoder()
{
    XvidState& s = State();
    if (s.encoder && s.encore)
        s.encore(s.encoder, XVID_ENC_DESTROY, nullptr, nullptr);
    s.encoder = nullptr;
}

XvidState::~XvidState()
{
    if (library)
        CloseVideoCodec();
}

} // namespace

void XvidCodec::SetLibraryName(const QByteArray& name)
{
    State().libraryName = name;
}

bool OpenVideoCodec(int width, int height, int /*rate*/)
{
    CloseVideoCodec();
    if (!LoadLibrary()) {
        CloseVideoCodec();
        return false;
    }
    xvid_gbl_init_t init{};
    init.version = XvidCodec::RecordVersion;
    init.cpu_flags = 0;
    init.debug = 0;
    if (State().global(nullptr, XVID_GBL_INIT, &init, nullptr) != 0 || !CreateVideoCodecs(width, height)) {
        CloseVideoCodec();
        return false;
    }
    State().open = true;
    return true;
}

bool CreateVideoCodecs(int width, int height)
{
    XvidState& s = State();
    if (!s.decore || !CreateEncoder(width, height))
        return false;
    xvid_dec_create_t create{};
    create.version = XvidCodec::RecordVersion;
    // Size 0: the decoder learns it from the stream's VOL header.
    if (s.decore(nullptr, XVID_DEC_CREATE, &create, nullptr) != 0 || !create.handle)
        return false;
    s.decoder = create.handle;
    s.streamWidth = s.streamHeight = 0;
    return true;
}

bool RecreateVideoEncoder(int width, int height)
{
    if (!State().encore)
        return false;
    DestroyEncoder();
    return CreateEncoder(width, height);
}

void CloseVideoCodec()
{
    XvidState& s = State();
    s.open = false;
    DestroyEncoder();
    if (s.decoder && s.decore)
        s.decore(s.decoder, XVID_DEC_DESTROY, nullptr, nullptr);
    s.decoder = nullptr;
    if (s.library)
        dlclose(s.library);
    s.library = nullptr;
    s.global = s.encore = s.decore = nullptr;
}

bool VideoCodecOpen()
{
    return State().open;
}

int VideoEncodeFrame(xvid_enc_frame_t& frame, xvid_enc_stats_t* stats)
{
    XvidState& s = State();
    if (!s.encoder)
        return -1;
    return s.encore(s.encoder, XVID_ENC_ENCODE, &frame, stats);
}

int VideoDecodeFrame(xvid_dec_frame_t& frame, xvid_dec_stats_t* stats)
{
    XvidState& s = State();
    if (!s.decoder)
        return -1;
    return s.decore(s.decoder, XVID_DEC_DECODE, &frame, stats);
}

bool EncodeVideoPicture(const QByteArray& bgr, int width, int height, bool key, int quant, TEncodedVideoFrame& out)
{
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
    out.key = (frame.out_flags & XVID_KEYFRAME) != 0;
    return true;
}

bool DecodeVideoPicture(const QByteArray& frame, int width, int height, QByteArray& bgr)
{
    XvidState& s = State();
    if (!s.decoder || width <= 0 || height <= 0 || frame.isEmpty())
        return false;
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
        const bool fits = s.streamWidth == width && s.streamHeight == height;
        dec.output.csp = fits ? XvidCodec::OutputColourSpace : XVID_CSP_NULL;
        dec.output.plane[0] = fits ? bgr.data() : nullptr;
        dec.output.stride[0] = fits ? width * 3 : 0;
        xvid_dec_stats_t stats{};
        stats.version = XvidCodec::RecordVersion;
        const int used = VideoDecodeFrame(dec, &stats);
        if (used < 0)
            return false;
        if (stats.type == XVID_TYPE_VOL) {
            s.streamWidth = stats.data.vol.width;
            s.streamHeight = stats.data.vol.height;
        } else if (stats.type > 0) {
            picture = fits;
        }
        if (used == 0)
            break;
        at += used;
    }
    return picture;
}
