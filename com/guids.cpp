// Defines the identifiers of the type library, the class and the interfaces, once.
#include <windows.h>

#include <initguid.h>

#include "com/interfaces.h"
