#include "BuildInfo.h"
#include "shell/Log.h"

int main(int, char**) {
    logInfo("Orvex build commit[%s] time[%s] branch[%s]", ORVEX_GIT_COMMIT, ORVEX_BUILD_TIME, ORVEX_GIT_BRANCH);
    return 0;
}
