#pragma once

#include <QDir>
#include <QTest>

// The image test set beside the repository (real fax and image files from
// public test suites), which a user's clone does not have: a test that
// reads it is skipped without it, unless DORVEX_REQUIRE_SHARED is set (as
// CI sets it), when its absence is a failure.
#define DORVEX_REQUIRE_SHARED_IMAGES(dir)                                                                   \
    do {                                                                                                    \
        if (!QDir(dir).exists()) {                                                                          \
            if (qEnvironmentVariableIsSet("DORVEX_REQUIRE_SHARED"))                                         \
                QFAIL(qPrintable(QStringLiteral("the shared test images are missing: ") + (dir)));          \
            QSKIP("The shared test images are not available next to the repository.");                     \
        }                                                                                                   \
    } while (false)
