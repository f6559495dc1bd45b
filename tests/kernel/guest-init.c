/* PID 1 of the kernel lane's guest: loads the modules packed beside it, mounts the
 * host's root read-only over 9p, gives it writable /tmp, /run and fresh /dev, /proc,
 * /sys, then runs the guest script there and powers the machine off. Static, so the
 * initramfs needs nothing else. The kernel hands us zandri_script=... from its
 * command line as an environment variable. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

static void say(const char* what, const char* arg) {
    fprintf(stderr, "guest-init: %s %s%s%s\n", what, arg, errno ? ": " : "", errno ? strerror(errno) : "");
}

static void off(void) {
    sync();
    reboot(RB_POWER_OFF);
    for (;;) pause();
}

static void must_mount(const char* src, const char* dst, const char* type, unsigned long flags, const char* opts) {
    mkdir(dst, 0755);
    errno = 0;
    if (mount(src, dst, type, flags, opts) != 0) {
        say("cannot mount", dst);
        off();
    }
}

/* Modules are listed in load order in /modules/order, one file name per line. */
static void load_modules(void) {
    FILE* list = fopen("/modules/order", "r");
    if (!list) return;
    char name[256];
    while (fgets(name, sizeof name, list)) {
        name[strcspn(name, "\n")] = 0;
        if (!name[0]) continue;
        char path[300];
        snprintf(path, sizeof path, "/modules/%s", name);
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        errno = 0;
        if (fd < 0 || syscall(SYS_finit_module, fd, "", 0) != 0) say("cannot load", name);
        if (fd >= 0) close(fd);
    }
    fclose(list);
}

int main(void) {
    const char* script = getenv("zandri_script");
    must_mount("proc", "/proc", "proc", 0, NULL);
    must_mount("sysfs", "/sys", "sysfs", 0, NULL);
    must_mount("devtmpfs", "/dev", "devtmpfs", 0, NULL);
    load_modules();
    must_mount("host", "/host", "9p", MS_RDONLY, "trans=virtio,version=9p2000.L,cache=loose,msize=512000");
    must_mount("proc", "/host/proc", "proc", 0, NULL);
    must_mount("sysfs", "/host/sys", "sysfs", 0, NULL);
    must_mount("devtmpfs", "/host/dev", "devtmpfs", 0, NULL);
    must_mount("tmpfs", "/host/dev/shm", "tmpfs", 0, "mode=1777");
    must_mount("tmpfs", "/host/tmp", "tmpfs", 0, "mode=1777");
    must_mount("tmpfs", "/host/run", "tmpfs", 0, "mode=755");
    errno = 0;
    if (chroot("/host") != 0 || chdir("/") != 0) {
        say("cannot enter", "/host");
        off();
    }
    if (!script) {
        say("no zandri_script= on the kernel command line", "");
        off();
    }
    pid_t child = fork();
    if (child == 0) {
        setenv("PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", 1);
        setenv("HOME", "/tmp", 1);
        execl("/bin/bash", "bash", script, (char*)NULL);
        say("cannot run", script);
        _exit(127);
    }
    /* Reap everything (orphans land here) until the script itself has ended. */
    for (;;) {
        int status = 0;
        pid_t p = wait(&status);
        if (p == child || (p < 0 && errno == ECHILD)) break;
    }
    off();
    return 0;
}
