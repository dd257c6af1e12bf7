#!/usr/bin/env bash
# Makes the sound-file fixtures of the audio-file tests in the folder given as $1:
#   flac/<case>.flac with flac/<case>.wav, the reference decode of `flac -d`,
#   sox/<case>.<ext> with sox/<case>.f32, sox's own decode as little-endian floats,
#   and manifest files listing the cases.
set -euo pipefail
out="$1"
mkdir -p "$out/flac" "$out/sox" "$out/src"
cd "$out"

# Sources: noise and tones that make the encoder pick every kind of subframe.
sox -q -D -n -r 44100 -c 2 -b 16 src/s16.wav synth 0.6 sine 440 pinknoise gain -3 \
    : synth 0.2 sine 880 sine 880 : synth 0.2 whitenoise sine 220 : synth 0.1 sine 0 sine 0 vol 0 2>/dev/null
sox -D -n -r 48000 -c 2 -b 24 src/s24.wav synth 0.5 sine 1000 brownnoise gain -1
sox -D -n -r 22050 -c 1 -b 16 src/mono16.wav synth 0.5 square 300 gain -6 : synth 0.1 sine 0 vol 0 2>/dev/null
sox -D -n -r 48000 -c 2 -b 32 src/s32.wav synth 0.4 sine 500 whitenoise gain -0.5
sox -D -n -r 8000 -c 3 -b 16 src/c3.wav synth 0.3 sine 300 sine 400 pinknoise

: > flac/manifest
flac_case() { # name source-wav flac-options...
    local name="$1" src="$2"
    shift 2
    flac -s -f "$@" -o "flac/$name.flac" "$src"
    register_flac "$name"
}
register_flac() {
    local name="$1"
    flac -s -f -d -o "flac/$name.wav" "flac/$name.flac"
    echo "$name" >> flac/manifest
}
raw_case() { # name raw-source channels bits rate flac-options...
    local name="$1" src="$2" channels="$3" bits="$4" rate="$5"
    shift 5
    flac -s -f --force-raw-format --endian=little --sign=signed --channels="$channels" --bps="$bits" \
        --sample-rate="$rate" "$@" -o "flac/$name.flac" "$src"
    register_flac "$name"
}

flac_case s16_default src/s16.wav
flac_case s16_best_lpc src/s16.wav -8
flac_case s16_exhaustive_midside src/s16.wav -m -e -l 12 -b 4608
flac_case s16_independent src/s16.wav --no-mid-side -5
flac_case s16_fixed_only src/s16.wav -0 -b 1152
flac_case s16_rice2_escapes src/s16.wav -8 -r 0,15 --lax -l 32 -q 15
flac_case s16_block_576 src/s16.wav -5 -b 576
# One second (44,100 frames in blocks of 4,096) for reads in pieces, and four seconds of
# silence in blocks of 65,535 samples that code in a few bytes each.
sox -D -n -r 44100 -c 2 -b 16 src/second.wav synth 1 sine 440 pinknoise gain -3 2>/dev/null
flac_case second_44100 src/second.wav -5
sox -D -n -r 44100 -c 1 -b 16 src/silence.wav trim 0 4
flac_case silent_65535 src/silence.wav --lax -b 65535 --no-padding --no-seektable
flac_case s16_block_odd16 src/s16.wav --lax -b 1000
flac_case s16_block_odd8 src/s16.wav --lax -b 100
flac_case s16_block_16384 src/s16.wav --lax -b 16384
flac_case mono16 src/mono16.wav -8
flac_case s24_stereo src/s24.wav -8
flac_case c3_16 src/c3.wav -5 --channel-map=none

sox -D src/mono16.wav -b 8 src/mono8.wav
flac_case mono8 src/mono8.wav -8
sox -D src/s16.wav -b 8 src/s8.wav
flac_case s8_stereo src/s8.wav -5

# 24-bit container of 16-bit data: every subframe has 8 wasted bits.
sox -D src/s16.wav -b 24 src/s16in24.wav
flac_case s24_wasted_bits src/s16in24.wav -5

# 20-bit samples: 24-bit ones scaled into range and back, so their low 4 bits are 0, in
# an extensible wave whose valid-bits field (byte 38) says 20.
sox -D src/s24.wav -b 24 -e signed -t raw src/s20.raw vol 0.0625
sox -D -r 48000 -c 2 -b 24 -e signed -t raw src/s20.raw -b 24 src/s20.wav vol 16
printf '\x14' | dd of=src/s20.wav bs=1 seek=38 conv=notrunc 2>/dev/null
flac_case s20_stereo src/s20.wav -8
# Rates that need the 8-bit kHz, 16-bit Hz and 16-bit ten-Hz header codes.
sox -D src/mono16.wav -r 12000 src/r12000.wav
flac_case rate_12000 src/r12000.wav
sox -D src/mono16.wav -r 11025 src/r11025.wav
flac_case rate_11025 src/r11025.wav
sox -D src/mono16.wav -r 100000 src/r100000.wav
flac_case rate_100000 src/r100000.wav --lax

# 32-bit: full scale, and small enough that every sample is exact as a float.
flac_case s32_full src/s32.wav -8
sox -D src/s32.wav -b 32 -e signed -t raw src/s32small.raw vol 0.0039
raw_case s32_small src/s32small.raw 2 32 48000 -8

# A stream written to a pipe has no total-samples count.
sox -D src/s16.wav -t raw - | flac -s --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 \
    --sample-rate=44100 -c - > flac/s16_no_total.flac 2>/dev/null
register_flac s16_no_total

# Comments with loop points.
flac -s -f -T "loop_start=1000" -T "LOOP_END=5000" -T "title=Fixture" -o flac/comment_loops.flac src/mono16.wav
register_flac comment_loops

# ---- files of the other formats, decoded by sox itself ----
: > sox/manifest
sox_case() { # name ext source sox-output-options...
    local name="$1" ext="$2" src="$3"
    shift 3
    sox -D "$src" "$@" "sox/$name.$ext"
    sox -D "sox/$name.$ext" -t f32 -e floating-point -L "sox/$name.f32"
    echo "$name.$ext" >> sox/manifest
}
sox_case wav_s16 wav src/s16.wav
sox_case wav_s24 wav src/s24.wav
sox_case wav_s32 wav src/s32.wav
sox_case wav_u8 wav src/mono16.wav -b 8 -e unsigned
sox_case wav_f32 wav src/s24.wav -e floating-point -b 32
sox_case wav_f64 wav src/s24.wav -e floating-point -b 64
sox_case wav_alaw wav src/mono16.wav -e a-law
sox_case wav_ulaw wav src/s16.wav -e u-law
sox_case wav_ext_c3 wav src/c3.wav
sox_case rifx_s16 wav src/s16.wav -B
sox_case w64_s16 w64 src/s16.wav
sox_case aiff_s16 aiff src/s16.wav
sox_case aiff_s8 aiff src/mono8.wav
sox_case aiff_s24 aiff src/s24.wav
sox_case aiff_s32 aiff src/s32.wav
sox_case aifc_s16 aifc src/s16.wav
sox_case aifc_f32 aifc src/s24.wav -e floating-point -b 32
sox_case au_s16 au src/s16.wav
sox_case au_s8 au src/mono8.wav -e signed
sox_case au_s24 au src/s24.wav
sox_case au_s32 au src/s32.wav
sox_case au_f32 au src/s24.wav -e floating-point -b 32
sox_case au_f64 au src/s24.wav -e floating-point -b 64
sox_case au_ulaw au src/mono16.wav -e u-law
sox_case au_alaw au src/mono16.wav -e a-law
sox_case caf_s16 caf src/s16.wav
sox_case caf_s24 caf src/s24.wav
sox_case caf_ulaw caf src/mono16.wav -e u-law
sox_case ircam_s16 sf src/s16.wav
sox_case nist_s16 sph src/s16.wav
sox_case nist_ulaw sph src/mono16.wav -e u-law
sox_case sox_native sox src/s16.wav
sox_case voc_s16 voc src/mono16.wav
sox_case voc_u8 voc src/mono16.wav -b 8 -e unsigned
sox_case svx_s8 8svx src/mono8.wav
sox_case avr_s16 avr src/mono16.wav
sox_case avr_stereo avr src/s16.wav
sox_case smp_s16 smp src/mono16.wav
sox_case sndt_u8 sndt src/mono16.wav -b 8 -e unsigned
sox_case psion_alaw wve src/mono16.wav -r 8000
sox_case maud_s16 maud src/mono16.wav
sox_case ogg_vorbis ogg src/s16.wav
# One to eight channels, each with its own tone (multichannel Vorbis has its own channel order).
for n in 1 2 3 4 5 6 7 8; do
    tones=""
    for c in $(seq 1 $n); do tones="$tones sine $((c * 150))"; done
    sox -D -n -r 44100 -c $n -b 16 src/ogg_c$n.wav synth 0.3 $tones gain -3
    sox_case ogg_c$n ogg src/ogg_c$n.wav
done
sox_case flac_by_sox flac src/s24.wav
sox_case pvf_s8 pvf src/mono16.wav -b 8
sox_case pvf_s16 pvf src/s16.wav -b 16
sox_case pvf_s32 pvf src/mono16.wav -b 32
sox_case paf_s16 paf src/s16.wav -b 16
sox_case paf_s8 paf src/mono16.wav -b 8
sox_case mat5_s16 mat5 src/mono16.wav -b 16
# sox decodes single-precision Matlab files rescaled (through libsndfile), so the reference of
# that case is the source's own decode: the file stores the source's values exactly.
sox_case mat5_f32 mat5 src/mono16.wav -e floating-point -b 32
sox -D src/mono16.wav -t f32 -e floating-point -L sox/mat5_f32.f32
# Doubles are written and read by libsndfile in 32-bit integer scale: a test of their own.
mkdir -p sox/unscaled
sox -D src/mono16.wav -e floating-point -b 64 sox/unscaled/mat5_f64.mat5
sox -D sox/unscaled/mat5_f64.mat5 -t f32 -e floating-point -L sox/unscaled/mat5_f64.f32
# Formats that are recognised but not read: each must fail to open as unsupported.
mkdir -p sox/unsupported
sox -D src/mono16.wav sox/unsupported/tx16w.txw 2>/dev/null
sox -D src/mono16.wav sox/unsupported/sample_dump.sds 2>/dev/null
sox -D src/mono16.wav sox/unsupported/hcom.hcom 2>/dev/null
sox -D src/mono16.wav --comment "An AIFF note" sox/aiff_comment.aiff
sox -D src/mono16.wav --comment "title=Vorbis fixture" sox/ogg_comment.ogg
