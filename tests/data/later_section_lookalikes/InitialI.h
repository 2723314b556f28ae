/*
 * Sets PATH_MAX from MAXPATHLEN where that exists, otherwise to 1024.
 */
#ifdef MAXPATHLEN
#define PATH_MAX MAXPATHLEN
#else
#define PATH_MAX 1024
#endif
#endif
#endif

#include <X11/Xos.h>
#include <X11/Xpoll.h>

