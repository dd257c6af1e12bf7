/*
 * Binds one copy of the MPEG decoder for the whole process and shares it through static state. The
 * constructor calls Load before it counts itself, so a count of 0 marks the first instance, which
 * opens the library, fills the address table and runs the library's own initialisation; later ones
 * attach the same handle. The destructor counts down and lets just the last instance close the
 * library. Callers fetch addresses from the static table and should test IsReady, since a held
 * handle alone does not prove that initialisation worked.
 */
#include "host/audio/dll/Mpg123.h"

namespace {

// Each name must stand at the position of its enumerator, as Load stores the address of kNames[f]
// in table_[f]: "mpg123_delete" is entry 3 because mpg123_delete is 3. The compiler checks neither
// the order nor a shortfall. Swapped names would make As hand out the wrong function under the
// caller's signature, and a missing one would leave a null pointer at the end.
constexpr std::array<const char*, CMpg123::kFunctionCount> kNames = {"mpg123_init",
                                                                     "mpg123_exit",
                                                                     "mpg123_new",
                                                                     "mpg123_delete",
                                                                     "mpg123_param",
                                                                     "mpg123_getparam",
                                                                     "mpg123_feature",
                                                                     "mpg123_plain_strerror",
                                                                     "mpg123_strerror",
                                                                     "mpg123_errcode",
                                                                     "mpg123_decoders",
                                                                     "mpg123_supported_decoders",
                                                                     "mpg123_decoder",
                                                                     "mpg123_current_decoder",
                                                                     "mpg123_rates",
                                                                     "mpg123_encodings",
                                                                     "mpg123_encsize",
                                                                     "mpg123_format_none",
                                                                     "mpg123_format_all",
                                                                     "mpg123_format",
                                                                     "mpg123_format_support",
                                                                     "mpg123_getformat",
                                                                     "mpg123_getformat2",
                                                                     "mpg123_open",
                                                                     "mpg123_open_fd",
                                                                     "mpg123_open_handle",
                                                                     "mpg123_open_feed",
                                                                     "mpg123_close",
                                                                     "mpg123_read",
                                                                     "mpg123_feed",
                                                                     "mpg123_decode",
                                                                     "mpg123_decode_frame",
                                                                     "mpg123_framebyframe_decode",
                                                                     "mpg123_framebyframe_next",
                                                                     "mpg123_framedata",
                                                                     "mpg123_framepos",
                                                                     "mpg123_tell",
                                                                     "mpg123_tellframe",
                                                                     "mpg123_tell_stream",
                                                                     "mpg123_seek",
                                                                     "mpg123_feedseek",
                                                                     "mpg123_seek_frame",
                                                                     "mpg123_timeframe",
                                                                     "mpg123_index",
                                                                     "mpg123_set_index",
                                                                     "mpg123_position",
                                                                     "mpg123_eq",
                                                                     "mpg123_geteq",
                                                                     "mpg123_reset_eq",
                                                                     "mpg123_volume",
                                                                     "mpg123_volume_change",
                                                                     "mpg123_getvolume",
                                                                     "mpg123_info",
                                                                     "mpg123_safe_buffer",
                                                                     "mpg123_scan",
                                                                     "mpg123_framelength",
                                                                     "mpg123_length",
                                                                     "mpg123_set_filesize",
                                                                     "mpg123_tpf",
                                                                     "mpg123_spf",
                                                                     "mpg123_clip",
                                                                     "mpg123_getstate",
                                                                     "mpg123_init_string",
                                                                     "mpg123_free_string",
                                                                     "mpg123_resize_string",
                                                                     "mpg123_grow_string",
                                                                     "mpg123_copy_string",
                                                                     "mpg123_add_string",
                                                                     "mpg123_add_substring",
                                                                     "mpg123_set_string",
                                                                     "mpg123_set_substring",
                                                                     "mpg123_enc_from_id3",
                                                                     "mpg123_store_utf8",
                                                                     "mpg123_meta_check",
                                                                     "mpg123_meta_free",
                                                                     "mpg123_id3",
                                                                     "mpg123_icy",
                                                                     "mpg123_icy2utf8",
                                                                     "mpg123_parnew",
                                                                     "mpg123_new_pars",
                                                                     "mpg123_delete_pars",
                                                                     "mpg123_fmt_none",
                                                                     "mpg123_fmt_all",
                                                                     "mpg123_fmt",
                                                                     "mpg123_fmt_support",
                                                                     "mpg123_par",
                                                                     "mpg123_getpar",
                                                                     "mpg123_replace_buffer",
                                                                     "mpg123_outblock",
                                                                     "mpg123_replace_reader",
                                                                     "mpg123_replace_reader_handle"};

}  // namespace

// Counts live objects, including those whose binding failed.
int CMpg123::instances_ = 0;
// The handle that later instances attach; null while nothing is loaded. The library is opened once
// and must be closed once, however many instances hold this value.
void* CMpg123::sharedHandle_ = nullptr;
bool CMpg123::ready_ = false;
// Starts out all null, which Unload relies on when it runs before the first library is opened.
std::array<void*, CMpg123::kFunctionCount> CMpg123::table_{};

CMpg123::CMpg123(const char* libraryName)
{
    // Load must run before the increment: it takes a count of 0 as the sign to open the library.
    // For a later instance libraryName has no effect, because the shared handle is attached
    // whatever the name.
    Load(libraryName ? libraryName : kLibraryName);
    ++instances_;
}

CMpg123::~CMpg123()
{
    if (instances_ > 0) {
        --instances_;
        // The last instance need not be the first one; all hold the same handle, so any of them
        // can close it. With three instances, the first two destroyed detach and the third
        // unloads. Detaching sets the handle to null, which keeps the base destructor from closing
        // a library still in use.
        if (instances_ == 0)
            Unload();
        else
            Detach();
    }
}

// Works without a loaded library, and the view stays valid because it refers to a string literal.
// f must be below kFunctionCount.
std::string_view CMpg123::Name(Function f)
{
    return kNames[f];
}

// Returns whether this instance got a handle when sharing, but whether initialisation succeeded
// when loading. A failed first load is not retried while any instance lives: sharedHandle_ stays
// null and Attach answers false. Once the count is back at 0, the next instance tries again.
bool CMpg123::Load(const char* name, int flags)
{
    if (instances_ != 0) {
        // Bound (or failed) already: share the first instance's handle, with no second initialisation.
        return Attach(sharedHandle_);
    }
    // The base Load first calls the virtual Unload, which lands in the override below. The table
    // is still empty then, so no exit function is called.
    if (!CAutoDll::Load(name, flags))
        return false;
    sharedHandle_ = GetHandle();
    // A function absent from the installed library leaves a null entry and does not fail the load,
    // so an optional function's address must be tested before it is called.
    for (int f = 0; f < kFunctionCount; ++f)
        table_[f] = Symbol(kNames[f]);
    auto* init = As<int()>(mpg123_init);
    // mpg123_init returns 0 on success. If it is missing or fails, the library stays loaded and
    // the table filled, but ready_ remains false.
    ready_ = init != nullptr && init() == 0;
    return ready_;
}

void CMpg123::Unload()
{
    // The exit function lies inside the library, so it has to run before the handle is closed. Its
    // address is tested because the library may be unbound or lack it.
    if (auto* exit = As<void()>(mpg123_exit))
        exit();
    // Clears the addresses for all instances at once, so that Address and As give null instead of
    // pointers into an unloaded library.
    table_.fill(nullptr);
    CAutoDll::Unload();
    sharedHandle_ = nullptr;
    ready_ = false;
}
