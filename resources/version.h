/* File and product version of tessaly, for C++ code and the Windows resource
   script alike (plain macros only). Must never depend on anything else. */
#pragma once

#define TESSALY_VERSION_MAJOR 1
#define TESSALY_VERSION_MINOR 0
#define TESSALY_VERSION_PATCH 1
#define TESSALY_VERSION_BUILD 0
#define TESSALY_VERSION_COMMAS 1, 0, 1, 0
#define TESSALY_VERSION_STRING "1.0.1.0"
