#!/usr/bin/python3
"""An RTSP camera on 127.0.0.1 with an audio backchannel, for ryplay --talk-to.

It serves one path, /talk, with a silent G.711 audio stream. What a client
sends on the backchannel is depayloaded and written, as G.711 bytes, to the
file given with --out. It prints "port N" once it listens (--port 0, the
default, takes a free port) and ends after --seconds, on SIGTERM or SIGINT.

  --backchannel pcmu|pcma  the backchannel's coding (default pcmu)
  --backchannel none       an ONVIF server whose media has no backchannel
  --backchannel ignored    a server that takes the client's Require header
                           but offers no backchannel in its SDP
  --auth USER:PASS         Basic authentication is needed for the stream
"""
import argparse
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
gi.require_version("GstRtsp", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

CODINGS = {"pcmu": ("PCMU", 0, "rtppcmudepay", "mulawenc", "rtppcmupay"),
           "pcma": ("PCMA", 8, "rtppcmadepay", "alawenc", "rtppcmapay")}


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", help="the file the backchannel's bytes go to")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--backchannel", default="pcmu",
                        choices=["pcmu", "pcma", "none", "ignored"])
    parser.add_argument("--auth", help="USER:PASS")
    arguments = parser.parse_args()
    if arguments.backchannel in CODINGS and not arguments.out:
        parser.error("--out is needed for a backchannel")
    return arguments


def media_launch(coding):
    _, payload, _, encoder, payloader = CODINGS[coding]
    return ("( audiotestsrc is-live=true wave=silence samplesperbuffer=160 ! "
            "audio/x-raw,rate=8000,channels=1 ! %s ! %s name=pay0 pt=%d )"
            % (encoder, payloader, payload))


def backchannel_launch(coding, out):
    name, payload, depayloader, _, _ = CODINGS[coding]
    # Unbuffered, so the file holds every packet once the client is gone.
    return ('( capsfilter caps="application/x-rtp, media=audio, payload=%d, '
            'clock-rate=8000, encoding-name=%s" name=depay_backchannel ! %s ! '
            'filesink location="%s" buffer-mode=unbuffered async=false )'
            % (payload, name, depayloader, out.replace('"', "")))


def make_server(arguments):
    coding = arguments.backchannel if arguments.backchannel in CODINGS else "pcmu"
    if arguments.backchannel == "ignored":
        server = GstRtspServer.RTSPServer()
        factory = GstRtspServer.RTSPMediaFactory()

        def accept_requirements(client, context, requirements):
            return ""  # every requirement taken, and then not met

        server.connect("client-connected", lambda _, client: client.connect(
            "check-requirements", accept_requirements))
    else:
        server = GstRtspServer.RTSPOnvifServer()
        factory = GstRtspServer.RTSPOnvifMediaFactory()
        factory.set_media_gtype(GstRtspServer.RTSPOnvifMedia.__gtype__)
        if arguments.backchannel in CODINGS:
            factory.set_backchannel_launch(backchannel_launch(coding, arguments.out))
    factory.set_launch(media_launch(coding))
    factory.set_shared(False)
    if arguments.auth:
        user, _, password = arguments.auth.partition(":")
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, "user")
        auth.add_basic(GstRtspServer.RTSPAuth.make_basic(user, password), token)
        server.set_auth(auth)
        permissions = GstRtspServer.RTSPPermissions()
        permissions.add_permission_for_role("user", GstRtspServer.RTSP_PERM_MEDIA_FACTORY_ACCESS,
                                            True)
        permissions.add_permission_for_role("user",
                                            GstRtspServer.RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, True)
        factory.set_permissions(permissions)
    server.get_mount_points().add_factory("/talk", factory)
    server.set_address("127.0.0.1")
    server.set_service(str(arguments.port))
    return server


def main():
    arguments = parse_arguments()
    Gst.init(None)
    server = make_server(arguments)
    loop = GLib.MainLoop()
    if server.attach(None) == 0:
        print("cannot listen on 127.0.0.1:%d" % arguments.port, file=sys.stderr)
        return 1
    print("port %d" % server.get_bound_port(), flush=True)
    for number in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, number, loop.quit)
    GLib.timeout_add(int(arguments.seconds * 1000), loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
