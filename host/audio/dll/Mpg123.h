#pragma once

#include "host/audio/dll/AutoDll.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The binding of the MPEG audio decoding library, bound at run time so that a missing library
// only switches MP3 reading off. Every instance counts; the first one loads the library, looks up
// its functions and initialises it, later ones share that handle, and the last one to go exits and
// unloads it. All of this happens on the main thread.
class CMpg123 : public CAutoDll
{
public:
    static constexpr const char* kLibraryName = "libmpg123.so.0";

    // The library's functions in table order.
    enum Function : int
    {
        mpg123_init,
        mpg123_exit,
        mpg123_new,
        mpg123_delete,
        mpg123_param,
        mpg123_getparam,
        mpg123_feature,
        mpg123_plain_strerror,
        mpg123_strerror,
        mpg123_errcode,
        mpg123_decoders,
        mpg123_supported_decoders,
        mpg123_decoder,
        mpg123_current_decoder,
        mpg123_rates,
        mpg123_encodings,
        mpg123_encsize,
        mpg123_format_none,
        mpg123_format_all,
        mpg123_format,
        mpg123_format_support,
        mpg123_getformat,
        mpg123_getformat2,
        mpg123_open,
        mpg123_open_fd,
        mpg123_open_handle,
        mpg123_open_feed,
        mpg123_close,
        mpg123_read,
        mpg123_feed,
        mpg123_decode,
        mpg123_decode_frame,
        mpg123_framebyframe_decode,
        mpg123_framebyframe_next,
        mpg123_framedata,
        mpg123_framepos,
        mpg123_tell,
        mpg123_tellframe,
        mpg123_tell_stream,
        mpg123_seek,
        mpg123_feedseek,
        mpg123_seek_frame,
        mpg123_timeframe,
        mpg123_index,
        mpg123_set_index,
        mpg123_position,
        mpg123_eq,
        mpg123_geteq,
        mpg123_reset_eq,
        mpg123_volume,
        mpg123_volume_change,
        mpg123_getvolume,
        mpg123_info,
        mpg123_safe_buffer,
        mpg123_scan,
        mpg123_framelength,
        mpg123_length,
        mpg123_set_filesize,
        mpg123_tpf,
        mpg123_spf,
        mpg123_clip,
        mpg123_getstate,
        mpg123_init_string,
        mpg123_free_string,
        mpg123_resize_string,
        mpg123_grow_string,
        mpg123_copy_string,
        mpg123_add_string,
        mpg123_add_substring,
        mpg123_set_string,
        mpg123_set_substring,
        mpg123_enc_from_id3,
        mpg123_store_utf8,
        mpg123_meta_check,
        mpg123_meta_free,
        mpg123_id3,
        mpg123_icy,
        mpg123_icy2utf8,
        mpg123_parnew,
        mpg123_new_pars,
        mpg123_delete_pars,
        mpg123_fmt_none,
        mpg123_fmt_all,
        mpg123_fmt,
        mpg123_fmt_support,
        mpg123_par,
        mpg123_getpar,
        mpg123_replace_buffer,
        mpg123_outblock,
        mpg123_replace_reader,
        mpg123_replace_reader_handle,
        kFunctionCount
    };
    static_assert(kFunctionCount == 91);

    // Binds the named library (null: libmpg123.so.0); the instance counts whether or not that worked.
    explicit CMpg123(const char* libraryName = nullptr);
    ~CMpg123() override;

    bool Load(const char* name, int flags = 0) override;
    void Unload() override;

    // Whether the library is bound and its initialisation succeeded.
    static bool IsReady() { return ready_; }
    // The bound address of a function, null when the library lacks it or is not bound.
    static void* Address(Function f) { return table_[f]; }
    // The function's address as the given function type.
    template <class Signature>
    static Signature* As(Function f)
    {
        return reinterpret_cast<Signature*>(table_[f]);
    }
    static std::string_view Name(Function f);

    static int InstanceCount() { return instances_; }

private:
    static int instances_;
    static void* sharedHandle_;
    static bool ready_;
    static std::array<void*, kFunctionCount> table_;
};
