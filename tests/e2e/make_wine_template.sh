#!/usr/bin/env bash
# Fixture: makes the Wine prefix template that every Wine test copies, so
# that tests started in parallel do not wait for it one by one.
source "$(dirname "$0")/lib.sh"
e2e_begin
e2e_wine_template
