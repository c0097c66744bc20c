<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>TfrmQXsmtpMGR</name>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="19"/>
        <source>&quot;Quirolex &quot;WWW Search&quot; Server&quot; Manager</source>
        <translation>Administración del servidor «Quirolex WWW Search»</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="38"/>
        <source>Stopped</source>
        <translation>Detenido</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="38"/>
        <source>Starting</source>
        <translation>Iniciándose</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="39"/>
        <source>Stopping</source>
        <translation>Deteniéndose</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="39"/>
        <source>Running</source>
        <translation>En marcha</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="40"/>
        <source>Resuming</source>
        <translation>Reanudándose</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="40"/>
        <source>Pausing</source>
        <translation>Pausándose</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="41"/>
        <source>Paused</source>
        <translation>En pausa</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="41"/>
        <source>Not Installed</source>
        <translation>No instalado</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="45"/>
        <source>&quot;Quirolex &quot;WWW Search&quot; Server&quot; : %1</source>
        <translation>Servidor «Quirolex WWW Search»: %1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="51"/>
        <source>The settings are NOT valid<byte value="xd"/><byte value="xd"/>Please adjust before saving</source>
        <translation>La configuración NO es válida<byte value="xd"/><byte value="xd"/>Corríjala antes de guardar</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="53"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>could NOT be stopped.<byte value="xd"/><byte value="xd"/>You will need to perform a manual restart</source>
        <translation>Servicio: QX8_WWWservice<byte value="xd"/><byte value="xd"/>NO se ha podido detener.<byte value="xd"/><byte value="xd"/>Tendrá que reiniciarlo a mano</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="56"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved<byte value="xd"/><byte value="xd"/>and the Service restarted</source>
        <translation>Servicio: QX8_WWWservice<byte value="xd"/><byte value="xd"/>Se ha guardado la configuración<byte value="xd"/><byte value="xd"/>y se ha reiniciado el servicio</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="59"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved<byte value="xd"/><byte value="xd"/>BUT the service did not restart</source>
        <translation>Servicio: QX8_WWWservice<byte value="xd"/><byte value="xd"/>Se ha guardado la configuración<byte value="xd"/><byte value="xd"/>PERO el servicio no se ha reiniciado</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="163"/>
        <source>Save Settings and Restart the Service</source>
        <translation>Guardar la configuración y reiniciar el servicio</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="171"/>
        <source>Quirolex Server ...</source>
        <translation>Servidor Quirolex ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="172"/>
        <source>Host</source>
        <translation>Dirección</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="172"/>
        <source>(IP or DNS name)</source>
        <translation>(dirección IP o nombre DNS)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="173"/>
        <source>IP or DNS name</source>
        <translation>Dirección IP o nombre DNS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="174"/>
        <source>Port</source>
        <translation>Puerto</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="174"/>
        <source>(Default 16001)</source>
        <translation>(16001 por defecto)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="178"/>
        <source>Web Server ...</source>
        <translation>Servidor web ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="179"/>
        <source>Web Server Listening Port</source>
        <translation>Puerto del servidor web</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="179"/>
        <source>(Default 8181)</source>
        <translation>(8181 por defecto)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="180"/>
        <source>Web Server &quot;Root&quot; Folder</source>
        <translation>Carpeta raíz del servidor web</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="183"/>
        <source>Select the folder used as the &quot;Web Root&quot;</source>
        <translation>Elegir la carpeta que sirve de raíz web</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="196"/>
        <source>Web Search Parameters ...</source>
        <translation>Parámetros de la búsqueda web ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="197"/>
        <source>Max Results Returned</source>
        <translation>Máximo de resultados</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="197"/>
        <source>(Default 100)</source>
        <translation>(100 por defecto)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="198"/>
        <source>Hide LOST resources</source>
        <translation>Ocultar los documentos PERDIDOS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="199"/>
        <source>Hide ORDERED resources</source>
        <translation>Ocultar los documentos PEDIDOS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="204"/>
        <source>Searchable Collections</source>
        <translation>Colecciones consultadas</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="230"/>
        <source>The folders below %1 could NOT be created<byte value="xd"/><byte value="xd"/>%2</source>
        <translation>NO se han podido crear las carpetas bajo %1<byte value="xd"/><byte value="xd"/>%2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="257"/>
        <source>The settings could NOT be read<byte value="xd"/><byte value="xd"/>%1</source>
        <translation>NO se ha podido leer la configuración<byte value="xd"/><byte value="xd"/>%1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="303"/>
        <source>Select folder to monitor</source>
        <translation>Elegir carpeta</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="317"/>
        <source>The settings could NOT be saved<byte value="xd"/><byte value="xd"/>%1</source>
        <translation>NO se ha podido guardar la configuración<byte value="xd"/><byte value="xd"/>%1</translation>
    </message>
    <message>
        <source>Save and restart</source>
        <translation>Guardar y reiniciar</translation>
    </message>
    <message>
        <source>not a whole number</source>
        <translation>no es un número entero</translation>
    </message>
    <message>
        <source>must be from %1 to %2</source>
        <translation>debe estar entre %1 y %2</translation>
    </message>
    <message>
        <source>none: plain HTTP</source>
        <translation>ninguno: HTTP simple</translation>
    </message>
    <message>
        <source>Certificate</source>
        <translation>Certificado</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Clave</translation>
    </message>
    <message>
        <source>Select the certificate file (PEM, full chain)</source>
        <translation>Elegir el archivo del certificado (PEM, cadena completa)</translation>
    </message>
    <message>
        <source>Select the private key file (PEM)</source>
        <translation>Elegir el archivo de la clave privada (PEM)</translation>
    </message>
    <message>
        <source>Select the certificate file</source>
        <translation>Elegir el archivo del certificado</translation>
    </message>
    <message>
        <source>Select the key file</source>
        <translation>Elegir el archivo de la clave</translation>
    </message>
    <message>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved.<byte value="xd"/><byte value="xd"/>The service is not installed on this computer, so it was not restarted. Install the quirolex-www package (or start QX8_WWW) and it will use the new settings.</source>
        <translation>Servicio : QX8_WWWservice<byte value="xd"/><byte value="xd"/>La configuración se ha guardado.<byte value="xd"/><byte value="xd"/>El servicio no está instalado en este equipo, así que no se ha reiniciado. Instale el paquete quirolex-www (o inicie QX8_WWW) y usará la nueva configuración.</translation>
    </message>
</context>
</TS>
