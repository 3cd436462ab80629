"""The browser of the page's tests: Debian's headless Chromium, driven by
Selenium through Debian's chromium-driver (never a driver or browser that
downloads itself), with a fresh profile, downloads into a folder of the
test, and the network switched off before the page is opened."""
import os
import pathlib
import shutil
import tempfile

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service

PAGE = pathlib.Path(os.environ.get("KAVLON_PAGE", "kavlon.html")).resolve()
ARTIFACTS = pathlib.Path(os.environ.get("KAVLON_WEB_ARTIFACTS", "web-artifacts"))


def chromium_options(profile, downloads):
    o = webdriver.ChromeOptions()
    o.binary_location = os.environ.get("KAVLON_CHROMIUM") or shutil.which("chromium") or "chromium"
    for a in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--window-size=1280,1000", f"--user-data-dir={profile}"):
        o.add_argument(a)
    # Chromium's sandbox cannot start as root (a container's CI user).
    if os.geteuid() == 0:
        o.add_argument("--no-sandbox")
    o.add_experimental_option("prefs", {
        "download.default_directory": str(downloads),
        "download.prompt_for_download": False,
    })
    return o


@pytest.fixture(scope="session")
def browser():
    work = pathlib.Path(tempfile.mkdtemp(prefix="kavlon-web-"))
    downloads = work / "downloads"
    downloads.mkdir()
    driver_path = os.environ.get("KAVLON_CHROMEDRIVER") or shutil.which("chromedriver")
    driver = webdriver.Chrome(service=Service(executable_path=driver_path),
                              options=chromium_options(work / "profile", downloads))
    driver.downloads = downloads
    driver.set_script_timeout(120)
    # No network at all: what the page needs is inside it.
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
        "offline": True, "latency": 0, "downloadThroughput": 0, "uploadThroughput": 0})
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(downloads)})
    yield driver
    driver.quit()
    shutil.rmtree(work, ignore_errors=True)


@pytest.fixture
def page(browser):
    """The page freshly opened from disk, its library loaded, with nothing
    remembered from an earlier test (the page keeps its last inputs)."""
    browser.execute_cdp_cmd("Storage.clearDataForOrigin", {"origin": "file://", "storageTypes": "local_storage"})
    browser.get(PAGE.as_uri())
    browser.execute_async_script("const done = arguments[0]; window.kavlon.ready.then(() => done(true));")
    return browser


def screenshot(driver, name):
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    driver.save_screenshot(str(ARTIFACTS / f"{name}.png"))
