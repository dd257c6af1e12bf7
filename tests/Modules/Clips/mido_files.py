#!/usr/bin/env python3
"""Standard MIDI files made and read by mido, for the clip import and export tests.

  mido_files.py write FOLDER   writes type0.mid and type1.mid and prints, as JSON, the notes that
                               mido reports for every track of them
  mido_files.py read FILE      prints, as JSON, the type, ticks per beat and every message of FILE
"""
import json
import sys

import mido


def notes_of(track):
    """(start tick, end tick, channel, key, velocity, release velocity) of the paired notes."""
    tick = 0
    open_notes = {}
    notes = []
    for message in track:
        tick += message.time
        if message.type == 'note_on' and message.velocity > 0:
            open_notes.setdefault((message.channel, message.note), []).append((tick, message.velocity))
        elif message.type in ('note_on', 'note_off'):
            stack = open_notes.get((message.channel, message.note))
            if stack:
                start, velocity = stack.pop()
                release = message.velocity if message.type == 'note_off' else 0
                notes.append([start, tick, message.channel, message.note, velocity, release])
    notes.sort()
    return notes


def track_with_everything(channel_base):
    track = mido.MidiTrack()
    track.append(mido.MetaMessage('track_name', name='Lead', time=0))
    track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    track.append(mido.MetaMessage('time_signature', numerator=3, denominator=4, time=0))
    track.append(mido.Message('sysex', data=[0x7E, 0x7F, 0x09, 0x01], time=0))
    track.append(mido.Message('program_change', channel=channel_base, program=5, time=0))
    track.append(mido.Message('control_change', channel=channel_base, control=7, value=100, time=0))
    # Note-ons that follow each other use running status when mido writes them.
    track.append(mido.Message('note_on', channel=channel_base, note=60, velocity=100, time=0))
    track.append(mido.Message('note_on', channel=channel_base, note=64, velocity=90, time=0))
    track.append(mido.Message('note_on', channel=channel_base, note=60, velocity=0, time=240))
    track.append(mido.MetaMessage('set_tempo', tempo=400000, time=0))
    track.append(mido.Message('note_off', channel=channel_base, note=64, velocity=33, time=240))
    track.append(mido.Message('pitchwheel', channel=channel_base + 1, pitch=4096, time=0))
    track.append(mido.Message('aftertouch', channel=channel_base + 1, value=77, time=120))
    track.append(mido.Message('note_on', channel=channel_base + 1, note=67, velocity=127, time=0))
    track.append(mido.MetaMessage('text', text='marker text', time=10))
    track.append(mido.Message('note_on', channel=channel_base + 1, note=67, velocity=0, time=470))
    track.append(mido.Message('note_on', channel=channel_base, note=72, velocity=1, time=0))
    track.append(mido.Message('note_off', channel=channel_base, note=72, velocity=0, time=1))
    return track


def write(folder):
    reported = {}
    single = mido.MidiFile(type=0, ticks_per_beat=480)
    single.tracks.append(track_with_everything(0))
    single.save(folder + '/type0.mid')
    reported['type0.mid'] = [notes_of(t) for t in single.tracks]

    multi = mido.MidiFile(type=1, ticks_per_beat=96)
    tempo = mido.MidiTrack()
    tempo.append(mido.MetaMessage('set_tempo', tempo=600000, time=0))
    tempo.append(mido.MetaMessage('set_tempo', tempo=300000, time=384))
    multi.tracks.append(tempo)
    multi.tracks.append(track_with_everything(2))
    multi.tracks.append(track_with_everything(9))
    multi.save(folder + '/type1.mid')
    reported['type1.mid'] = [notes_of(t) for t in multi.tracks]
    print(json.dumps(reported))


def read(path):
    midi = mido.MidiFile(path)
    tracks = []
    for track in midi.tracks:
        tick = 0
        messages = []
        for message in track:
            tick += message.time
            entry = {'tick': tick, 'type': message.type}
            for key in ('channel', 'note', 'velocity', 'control', 'value', 'pitch'):
                if hasattr(message, key):
                    entry[key] = getattr(message, key)
            messages.append(entry)
        tracks.append(messages)
    print(json.dumps({'type': midi.type, 'ticks_per_beat': midi.ticks_per_beat, 'tracks': tracks}))


if __name__ == '__main__':
    if sys.argv[1] == 'write':
        write(sys.argv[2])
    else:
        read(sys.argv[2])
