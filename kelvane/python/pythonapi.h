// The one way this program reaches CPython's C API: Debian's CPython 3.11, embedded.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <structmember.h>
