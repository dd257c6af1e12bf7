# Plays a MIDI file from the JACK port "player:out" once something is connected to it. Prints
# "ready" once its client is active (before that its port cannot be connected), then each
# message's frame time and bytes ("frame hex hex ..."), then "done"; then waits to be killed.
import sys
import threading
import time

import jack
import mido

client = jack.Client("player", no_start_server=True)
out = client.midi_outports.register("out")
rate = client.samplerate

schedule = []
seconds = 0.0
for message in mido.MidiFile(sys.argv[1]):
    seconds += message.time
    if not message.is_meta:
        schedule.append((seconds, bytes(message.bytes())))

base = None
sent = []
finished = threading.Event()


@client.set_process_callback
def process(frames):
    out.clear_buffer()
    if base is None or finished.is_set():
        return
    start = client.last_frame_time
    while len(sent) < len(schedule):
        seconds, data = schedule[len(sent)]
        frame = base + round(seconds * rate)
        if frame >= start + frames:
            break
        offset = max(0, frame - start)
        out.write_midi_event(offset, data)
        sent.append(start + offset)
    if len(sent) == len(schedule):
        finished.set()


client.activate()
print("ready", flush=True)
deadline = time.time() + 5
while not out.connections and time.time() < deadline:
    time.sleep(0.01)
time.sleep(0.05)
base = client.frame_time + 2 * client.blocksize
finished.wait(10)
for frame, (_, data) in zip(sent, schedule):
    print(frame, " ".join("%02x" % b for b in data))
print("done", flush=True)
while True:
    time.sleep(1)
