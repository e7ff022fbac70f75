// The stitching library's C interface is exported by name from the program Orvex (outside hosts
// look the functions up in the running program): each must be a defined dynamic symbol.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

TEST(StitchExports, ProgramExportsTheCInterfaceByName) {
    if (orvex::test::run("command -v nm").exitCode != 0) GTEST_SKIP() << "nm not installed";
    const std::string program = std::string(std::getenv("ORVEX_BINARY_DIR")) + "/Orvex";
    const auto r = orvex::test::run("nm -D --defined-only '" + program + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;

    // Lines are "address type name"; a function of the text section has type T.
    std::set<std::string> functions;
    std::istringstream lines(r.output);
    std::string address, type, name;
    while (lines >> address >> type >> name)
        if (type == "T") functions.insert(name);

    for (const char* expected :
         {"createMapPano", "generateMesh", "refreshMeshCopyToOpenGL", "mapPanoRefreshTexture",
          "copyMeshDataToCSharp", "mapPanoSetEditorMode", "mapPanoSetImageAspect", "mapPanoSetLensProtected",
          "mapPanoSetParamS", "mapPanoSetPostProcess", "relesaeMapPano", "getMapPanoBuildInfo",
          "DecryptParams", "EncryptorString"})
        EXPECT_EQ(functions.count(expected), 1u) << expected << " is not exported by " << program;
    // The optical-flow seam depth.
    for (const char* expected :
         {"createOpticalFlow", "opticalFlowPrepare", "opticalFlowMakeBaseDepth", "opticalFlowMakeFiledDepth",
          "opticalFlowMergeFieldDepth", "opticalFlowSetValidColumns", "releaseOpticalFlow"})
        EXPECT_EQ(functions.count(expected), 1u) << expected << " is not exported by " << program;
}

}  // namespace
