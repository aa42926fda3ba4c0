"""The project's version, written in when the build copies the package."""

VERSION = "@PROJECT_VERSION@"
