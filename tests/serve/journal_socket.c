/* Loaded into velk-serve with LD_PRELOAD: what libsystemd sends to the
 * journal's socket goes to the socket at $VELK_JOURNAL_SOCKET instead, for
 * the test to read the fields of each entry as the journal would get
 * them. libsystemd has no setting for the socket's path. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>

static const char kJournalSocket[] = "/run/systemd/journal/socket";

__attribute__((visibility("default"))) ssize_t sendmsg(int fd, const struct msghdr *message,
                                                       int flags)
{
    ssize_t (*real_sendmsg)(int, const struct msghdr *, int) =
        (ssize_t(*)(int, const struct msghdr *, int))dlsym(RTLD_NEXT, "sendmsg");
    const char *standIn = getenv("VELK_JOURNAL_SOCKET");
    const struct sockaddr_un *to = (const struct sockaddr_un *)message->msg_name;
    if (standIn == NULL || to == NULL || message->msg_namelen <= sizeof(sa_family_t) ||
        to->sun_family != AF_UNIX || strcmp(to->sun_path, kJournalSocket) != 0 ||
        strlen(standIn) >= sizeof to->sun_path)
        return real_sendmsg(fd, message, flags);
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, standIn);
    struct msghdr redirected = *message;
    redirected.msg_name = &address;
    redirected.msg_namelen =
        (socklen_t)(offsetof(struct sockaddr_un, sun_path) + strlen(standIn) + 1);
    return real_sendmsg(fd, &redirected, flags);
}
