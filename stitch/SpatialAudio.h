#pragma once
// The spatial-audio box "SA3D" (first-order ambisonics) in an "mp4a" sample entry: detection in
// camera recordings, insertion into exported files. Works on a loaded box tree on the caller's
// thread.

#include <cstdio>

#include "stitch/Mpeg4Container.h"

// With `insert` false only sets *found when an "SA3D" exists. With `insert` true it also appends
// one to the first "mp4a" entry that lacks it, but only when the track really carries the four
// channels first-order ambisonics needs (a box on a mono or stereo track would misdescribe it).
// False when there is no movie box or more than one audio track.
bool insertSpatialAudio(Mp4::Mpeg4Container& container, FILE* file, bool insert, bool* found);

// The channel count of the first sound sample description of an "stsd" box; -1 when none can be
// read.
int get_num_audio_channels(const Mp4::Box& stsd, FILE* file);
// The channel configuration of an AAC "mp4a" (or QuickTime "wave") entry; -1 on failure.
int getAacNumChannels(const Mp4::Box& box, FILE* file);
// The channel count of an uncompressed sound sample description of version 0, 1 or 2; -1 else.
int getSampleDescriptionNumChannels(const Mp4::Box& box, FILE* file);
