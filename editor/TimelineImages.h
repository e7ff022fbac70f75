#pragma once
// Interface image ids of the timeline widgets by image name (0 for an unknown name), so that the
// code names the images it shows rather than their positions in the image table. Any thread.
namespace Editor {

unsigned timelineImage(const char* name);

}  // namespace Editor
