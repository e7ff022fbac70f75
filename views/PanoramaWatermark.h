#pragma once
// The panorama watermark: the camera-side logo the export view stamps onto every stitched
// panorama. Its picture is kept in the file "setting" in the program's own folder (a 256-byte
// header, then an encoded 512 x 512 image with alpha); the mesh it is drawn over comes from the
// stitching library's watermark text chosen by the camera's logo-size index. UI thread (its GL
// context current) for the texture; the mesh text may be asked from any thread.
#include <GLES3/gl3.h>

#include <string>

namespace Editor {

// Loads the texture from "setting" beside the running executable; see loadWatermarkFrom.
void loadWatermark(GLuint& texture);
// Deletes `texture` (when not 0) and sets it to 0, then makes a 512 x 512 RGBA texture of the
// picture after the first 256 bytes of the file at `path`. A missing or too short file is logged
// and leaves 0, as does a picture that is not 512 x 512 with four channels.
void loadWatermarkFrom(const std::string& path, GLuint& texture);
// The logo-size index: the little-endian int32 at offset 252 of the camera's
// "/sdcard/Watermarks/setting" when it lies in 0..26, else "LOGO_SIZE" of
// "/efs/common.properties"; anything missing, unreadable or out of range gives 0.
int watermarkSizeIndex();
// The stitching library's watermark text of the index: never null (an index outside 0..26,
// for which the library has no text, takes entry 0).
const char* getWatermarkMeshParam();
const char* watermarkMeshParamOf(int index);

}  // namespace Editor
